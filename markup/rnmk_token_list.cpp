/*
 * Owns and frees the records of a parsed document. Tokens, properties, values, path segments and
 * indexes are plain entries without destructors, so each container's FreeEntries releases what its
 * entries point to, choosing the union member by the kind field. Nested containers go through
 * dispose, whose per-thread queue keeps the stack flat at any nesting depth. The New functions
 * append an entry and raise errNEnoughMem when the container has no room.
 */
#include "markup/rnmk_token_list.h"

#include <utility>
#include <vector>

#include "framework/pmk_encoding.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_write_flow.h"

namespace mkp {

namespace {

// Values nest to any depth, so freeing a list of lists by recursion could run out of stack. Every
// owned object goes through one queue instead: the outermost disposal drains it, and the objects it
// deletes only queue their own children.
struct rPending {
  void* object;
  // Restores the real type before deleting, since the queue holds objects of unrelated classes.
  void (*release)(void*);
};
// Per thread, so lists can be freed on different threads without sharing a queue.
thread_local std::vector<rPending> t_pending;
thread_local bool t_draining = false;

template <class T>
void dispose(T* object) {
  if (object == nullptr) return;
  rPending p{object, [](void* o) { delete static_cast<T*>(o); }};
  if (t_draining) {
    // No room to queue it: free it here, deeper on the stack, rather than leak it.
    if (!pmk::guarded_answer(false, [&] {
          t_pending.push_back(p);
          return true;
        })) {
      p.release(p.object);
    }
    return;
  }
  t_draining = true;
  // For a list inside a list inside a list, deleting the outer one only queues the middle one. The
  // loop then deletes the middle one, which queues the inner one, and so on, each from this same
  // stack level.
  p.release(p.object);
  while (!t_pending.empty()) {
    const rPending next = t_pending.back();
    // The entry is copied and popped before its release, because the release may push children and
    // reallocate the vector.
    t_pending.pop_back();
    next.release(next.object);
  }
  t_draining = false;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity for the
  // life of the thread.
  std::vector<rPending>().swap(t_pending);
}

template <class E, class F>
void each_entry(void* entry, uint32_t n, F&& f) {
  auto* e = static_cast<E*>(entry);
  for (uint32_t i = 0; i < n && e != nullptr; ++i) {
    // The link is read first, so f is free to alter the entry.
    E* next = e->next;
    f(*e);
    e = next;
  }
}

void type_free(rRMType* type) {
  if (type == nullptr) return;
  dispose(type->dimensions);
  type->dimensions = nullptr;
  delete type;
}

void cast_free(rRMCast* cast) {
  if (cast == nullptr) return;
  // rRMCast has no destructor for its value, so the value must be emptied before the record goes.
  rnmk_value_free(cast->value);
  delete cast;
}

}  // namespace

void rnmk_value_free(rRMValue& value) {
  switch (value.kind) {
    case ET_DATA: dispose(value.data.text); break;
    case ET_ID:
    case ET_LABEL:
    case ET_IDLABEL:
    // A string owns nothing nested, so it is deleted directly instead of queued.
    case ET_DEREF: delete value.data.string; break;
    case ET_DEREF_PATH: dispose(value.data.path); break;
    case ET_ARRAY: dispose(value.data.list); break;
    case ET_RECORD: dispose(value.data.record); break;
    case ET_CAST:
      if (value.data.cast != nullptr) {
        // A cast holds a value that may hold a cast: queue it like a list.
        struct rCastBox {
          rRMCast* cast;
          ~rCastBox() { cast_free(cast); }
        };
        // The box gives the cast a destructor that dispose can call, which puts a cast within a
        // cast within a cast on the queue instead of the stack.
        dispose(new rCastBox{value.data.cast});
      }
      break;
    default: break;
  }
  // Resetting to ET_FLAG makes a second call on the same value harmless.
  value.kind = ET_FLAG;
  value.hex = 0;
  value.data.integer = 0;
}

// Ownership passes by copying the union bits and blanking the source, so one record holds the
// pointer afterwards. next is not copied, so both entries keep their places in their lists.
// Whatever target held is overwritten without being freed.
void rnmk_value_move(rRMValue& value, rRMValue& target) {
  target.kind = value.kind;
  target.hex = value.hex;
  target.data = value.data;
  value.kind = ET_FLAG;
  value.hex = 0;
  value.data.integer = 0;
}

void rnmk_token_free(rRMToken& token) {
  switch (token.kind) {
    case RMT_CONTROL: delete token.payload.control; break;
    case RMT_TEXT:
    case RMT_DELIMITER: dispose(token.payload.text); break;
    case RMT_SECTION:
    case RMT_SECTION_END:
      // Unnamed ends carry nil here. The record's partner is left alone because it belongs to the
      // other token of the pair.
      if (token.payload.section != nullptr) {
        dispose(token.payload.section->properties);
        delete token.payload.section;
      }
      break;
    case RMT_SPAN:
    case RMT_SPAN_END: dispose(token.payload.properties); break;
    case RMT_METADATA:
    case RMT_METADATA_END:
      if (rRMT_METADATA* m = token.payload.metadata) {
        type_free(m->type);
        // MD_PLAIN and MD_TYPE own nothing beyond the type released above, so they need no case.
        switch (m->kind) {
          case MD_PROPERTIES:
          case MD_RECORD: dispose(m->data.properties); break;
          case MD_ARRAY: dispose(m->data.list); break;
          case MD_VALUE:
            if (m->data.value != nullptr) {
              rnmk_value_free(*m->data.value);
              delete m->data.value;
            }
            break;
          default: break;
        }
        delete m;
      }
      break;
    case RMT_STRUCTURE:
    case RMT_STRUCTURE_END:
      if (token.payload.structure != nullptr) {
        dispose(token.payload.structure->properties);
        delete token.payload.structure;
      }
      break;
    case RMT_INSERTABLE:
      if (rRMT_INSERTABLE* ins = token.payload.insertable) {
        switch (ins->kind) {
          case INS_NAME: dispose(ins->data.properties); break;
          case INS_CAST: cast_free(ins->data.cast); break;
          case INS_DEREF: dispose(ins->data.path); break;
          case INS_DATA: dispose(ins->data.text); break;
          // INS_TILDE stores a count in the union, which must not be treated as a pointer.
          default: break;
        }
        delete ins;
      }
      break;
    case RMT_EMBEDDED: dispose(token.payload.embedded); break;
    default: break;
  }
  token.kind = RMT_EMPTY;
  token.payload.pointer = nullptr;
}

void cRMProperties::FreeEntries(void* entry, uint32_t n) {
  // The partner property belongs to another span's list and is not freed here.
  each_entry<rRMProperty>(entry, n, [](rRMProperty& p) {
    delete p.name;
    p.name = nullptr;
    type_free(p.type);
    p.type = nullptr;
    rnmk_value_free(p.value);
  });
}

rRMProperty* cRMProperties::NewProperty() {
  auto* p = static_cast<rRMProperty*>(Append());
  if (p == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cRMProperties.Append}");
  // If this allocation throws, the zeroed entry stays in the list with a nil name, which both
  // FreeEntries and rnmk_find_property accept.
  p->name = new std::string();
  return p;
}

void cRMEntries::FreeEntries(void* entry, uint32_t n) {
  each_entry<rRMValue>(entry, n, [](rRMValue& v) { rnmk_value_free(v); });
}

rRMValue* cRMEntries::NewValue() {
  auto* v = static_cast<rRMValue*>(Append());
  if (v == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cRMEntries.Append}");
  return v;
}

void cRMDeref::FreeEntries(void* entry, uint32_t n) {
  each_entry<rRMDerefSegment>(entry, n, [](rRMDerefSegment& s) {
    delete s.name;
    s.name = nullptr;
    dispose(s.index);
    s.index = nullptr;
  });
}

rRMDerefSegment* cRMDeref::NewSegment(std::string name) {
  auto* s = static_cast<rRMDerefSegment*>(Append());
  if (s == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cRMDeref.Append}");
  s->name = new std::string(std::move(name));
  return s;
}

void cRMIndex::FreeEntries(void* entry, uint32_t n) {
  each_entry<rRMIndexEntry>(entry, n, [](rRMIndexEntry& i) {
    // Only a reference index owns its path; for a plain index the same bytes hold the number and
    // must not be disposed.
    if (i.is_reference != 0) dispose(i.data.path);
    i.data.path = nullptr;
  });
}

rRMIndexEntry* cRMIndex::NewIndex() {
  auto* i = static_cast<rRMIndexEntry*>(Append());
  if (i == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cRMIndex.Append}");
  return i;
}

// Sizes are bare numbers, which is why cRMSize needs no FreeEntries of its own.
rRMSizeEntry* cRMSize::NewSize(int32_t value) {
  auto* s = static_cast<rRMSizeEntry*>(Append());
  if (s == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cRMSize.Append}");
  s->value = value;
  return s;
}

void cRunemarkTokens::FreeEntries(void* entry, uint32_t n) {
  each_entry<rRMToken>(entry, n, [](rRMToken& t) { rnmk_token_free(t); });
}

rRMToken* cRunemarkTokens::NewToken() {
  auto* t = static_cast<rRMToken*>(Append());
  if (t == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cRunemarkTokens.Append}");
  return t;
}

}  // namespace mkp
