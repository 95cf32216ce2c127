#include "classes/object.h"

namespace ketra::classes {

namespace {

// Numbers whose low 16 bits are 0, or $C000 and above (names registered at run time), are never
// looked up in the tables: they go straight to DefaultHandler.
constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;

}  // namespace

TObject::~TObject() = default;

void TObject::Free() {
  BeforeDestruction();
  std::unique_ptr<TObject> self(this);
}

void TObject::AfterConstruction() {}
void TObject::BeforeDestruction() {}
void TObject::DefaultHandler(TMessage&) {}

const TMessageTable* TObject::MessageTable() const { return ClassMessageTable(); }

void TObject::Dispatch(TMessage& Message) {
  const auto number = static_cast<std::uint16_t>(Message.Msg & 0xFFFFu);
  if (number != 0 && number < kFirstRegisteredMessage) {
    for (const TMessageTable* table = MessageTable(); table != nullptr; table = table->ancestor) {
      for (std::size_t i = 0; i < table->count; ++i) {
        if (table->entries[i].number == number) {
          (this->*(table->entries[i].handler))(Message);
          return;
        }
      }
    }
  }
  DefaultHandler(Message);
}

}  // namespace ketra::classes
