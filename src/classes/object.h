// The root of the class layer's objects, on the model of a class library whose objects live on
// the heap and are created and freed explicitly.
//
// Creation is two-step: Create<T>(args...) constructs the most-derived object and only then
// calls its AfterConstruction, so that work which needs the whole object (a thread starting its
// worker) never sees a half-built one. Free() calls BeforeDestruction while the whole object
// still exists, then destroys it. An object made with Create is owned by whoever holds the
// pointer until Free; TOwned<T> holds one in RAII form.
//
// Dispatch hands a message to the handler bound to its number in the object's class or its
// ancestors (see message_map.h); numbers whose low 16 bits are 0 or $C000 and above, and numbers
// without a handler, go to DefaultHandler, which does nothing here.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "classes/message.h"
#include "classes/message_map.h"

namespace ketra::classes {

class TObject;

// A callback bound to an object, called with the object that raises it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Constructs a T and then calls its AfterConstruction. If AfterConstruction throws, the object
// is destroyed and the exception goes on to the caller.
template <class T, class... A>
T* Create(A&&... args);

class TObject {
 public:
  TObject() = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  template <class T, class... A>
  static T* Create(A&&... args) {
    return ::ketra::classes::Create<T>(std::forward<A>(args)...);
  }

  // BeforeDestruction, then the destructor. Call it only on an object made with Create.
  void Free();

  virtual void AfterConstruction();
  virtual void BeforeDestruction();

  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  // The table of the object's own class; overridden by KETRA_BEGIN_MESSAGE_MAP.
  virtual const TMessageTable* MessageTable() const;
  // What a class without a map of its own hands its descendants' maps as their ancestor.
  static const TMessageTable* ClassMessageTable() { return nullptr; }
};

template <class T, class... A>
T* Create(A&&... args) {
  static_assert(std::is_base_of_v<TObject, T>, "Create makes class-layer objects only");
  auto object = std::make_unique<T>(std::forward<A>(args)...);
  object->AfterConstruction();
  return object.release();
}

// Frees a class-layer object when it goes out of scope.
struct TFreeObject {
  void operator()(TObject* object) const { object->Free(); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeObject>;

template <class T, class... A>
TOwned<T> CreateOwned(A&&... args) {
  return TOwned<T>(Create<T>(std::forward<A>(args)...));
}

}  // namespace ketra::classes
