// Message handlers bound to message numbers, in a table declared inside the class they belong to.
//
// Each class that binds handlers carries one static table: its own (number, handler) entries
// and a link to its nearest ancestor's table. TObject::Dispatch walks from the object's class
// towards TObject and calls the first handler bound to the low 16 bits of the message number.
// No run-time type information is used: a handler `void T::WMClose(TMessage&)` is stored as a
// pointer to member of TObject (a static_cast to the base, which is well defined as long as
// it is only called on objects of class T or below, which the table lookup guarantees).
//
// Usage, inside the class body (handlers may be private):
//
//   class TWMThread : public TThread {
//     ...
//     void WMClose(TMessage& Message);
//     KETRA_BEGIN_MESSAGE_MAP(TWMThread, TThread)
//       KETRA_MESSAGE_HANDLER(WM_CLOSE, WMClose)
//       KETRA_MESSAGE_HANDLER(WM_CLIENT_MSG, WMClientMsg)
//     KETRA_END_MESSAGE_MAP()
//   };
//
// The macros leave the access level at `public:`. A class without a map inherits its
// ancestor's handlers unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "classes/message.h"

namespace ketra::classes {

class TObject;

using TMessageHandler = void (TObject::*)(TMessage&);

struct TMessageEntry {
  std::uint16_t number;     // the low 16 bits of the message numbers this handler takes
  TMessageHandler handler;  // null only in the terminating entry
};

struct TMessageTable {
  const TMessageTable* ancestor;  // the nearest ancestor's table; null above the first map
  const TMessageEntry* entries;
  std::size_t count;
};

}  // namespace ketra::classes

#define KETRA_BEGIN_MESSAGE_MAP(ThisClass, BaseClass)                                           \
 public:                                                                                       \
  const ::ketra::classes::TMessageTable* MessageTable() const override {                      \
    static_assert(std::is_same_v<decltype(*this), const ThisClass&>,                           \
                  "KETRA_BEGIN_MESSAGE_MAP must name the class it stands in");                  \
    return ThisClass::ClassMessageTable();                                                     \
  }                                                                                            \
  static const ::ketra::classes::TMessageTable* ClassMessageTable() {                         \
    static_assert(std::is_base_of_v<BaseClass, ThisClass>,                                     \
                  "KETRA_BEGIN_MESSAGE_MAP: the second class must be an ancestor");             \
    using KetraMapClass [[maybe_unused]] = ThisClass;                                          \
    using KetraMapBase = BaseClass;                                                            \
    static const ::ketra::classes::TMessageEntry kEntries[] = {

#define KETRA_MESSAGE_HANDLER(Number, Handler)                                                  \
  {static_cast<std::uint16_t>((Number) & 0xFFFFu),                                             \
   static_cast<::ketra::classes::TMessageHandler>(&KetraMapClass::Handler)},

#define KETRA_END_MESSAGE_MAP()                                                                 \
  {0, nullptr}};                                                                               \
  static const ::ketra::classes::TMessageTable kTable{                                         \
      KetraMapBase::ClassMessageTable(), kEntries, std::size(kEntries) - 1};                    \
  return &kTable;                                                                              \
  }                                                                                            \
                                                                                               \
 public:
