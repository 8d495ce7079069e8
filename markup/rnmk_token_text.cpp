/*
 * Appends a readable form of Runemark tokens, property lists and values to the caller's string,
 * without clearing what it holds. A token's kind picks the printed name and the payload member to
 * read, which then goes to the printers for texts, names, paths, properties and values. value_text
 * and properties_text call each other for nested data, and path_text calls itself for indexes that
 * are paths, so a depth count travels with these calls, starting at 0.
 */
#include "markup/rnmk_token_text.h"

#include <cstdio>

#include "framework/pmk_encoding.h"
#include "framework/pmk_write_flow.h"

namespace mkp {

namespace {

// Depth 64 is still printed, as the checks use >, and 65 becomes "...", which bounds the stack. A
// record inside a record uses two levels, one in value_text and one in properties_text.
constexpr int kDepthLimit = 64;

void text_of(pmk::cEncoding* text, std::string& out) {
  out += '"';
  // A null or unassociated text counts as length 0 and prints as "", just like an empty one.
  // Characters are numbered from 1, so the loop includes n.
  const int32_t n = text != nullptr && text->IsAssociated() ? text->Length() : 0;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t cp = text->Get(i);
    if (cp == '"') {
      out += "\"\"";
    } else if (cp >= 32 && cp < 127) {
      out += char(cp);
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "\\u{%X}", unsigned(cp));
      out += code;
    }
  }
  out += '"';
}

void value_text(const rRMValue& v, std::string& out, int depth);

// The caller picks brackets and separator: < > with "; " for a token's list, ( ) with "," for a
// record inside a value. The brackets are written even for a null list or one past the depth
// limit.
void properties_text(const cRMProperties* list, std::string& out, char open, char close, const char* separator,
                     int depth) {
  out += open;
  if (depth > kDepthLimit) {
    out += "...";
  } else if (list != nullptr) {
    bool first = true;
    for (const rRMProperty* p = list->FirstProperty(); p != nullptr; p = p->next) {
      if (!first) out += separator;
      first = false;
      if (p->reference != 0) out += '#';
      if (p->name != nullptr) out += *p->name;
      if (p->type != nullptr) {
        out += ':';
        if (p->type->reference != 0) out += '&';
        out += p->type->name;
        if (!p->type->alias.empty()) out += "(" + p->type->alias + ")";
        if (p->type->dimensions != nullptr) {
          out += '[';
          for (const rRMSizeEntry* s = p->type->dimensions->FirstSize(); s != nullptr; s = s->next) {
            out += std::to_string(s->value);
            if (s->next != nullptr) out += ',';
          }
          out += ']';
        }
      }
      // A named flag is shown by its name alone. Without a name there would be nothing to see, so
      // "(flag)" is written instead.
      const bool named = p->name != nullptr && !p->name->empty();
      if (p->value.kind == ET_FLAG && !named) out += "(flag)";
      if (p->value.kind != ET_FLAG) {
        if (named) out += '=';
        value_text(p->value, out, depth + 1);
      }
    }
  }
  out += close;
}

// Segments are joined by dots in a loop, so a long path is not cut; depth grows for paths used as
// an index. Such an index brings its own #. A null path prints as a bare #.
void path_text(const cRMDeref* path, std::string& out, int depth) {
  out += '#';
  if (depth > kDepthLimit) {
    out += "...";
    return;
  }
  for (const rRMDerefSegment* s = path != nullptr ? path->FirstSegment() : nullptr; s != nullptr; s = s->next) {
    if (s->name != nullptr) out += *s->name;
    if (s->index != nullptr) {
      out += '[';
      for (const rRMIndexEntry* i = s->index->FirstIndex(); i != nullptr; i = i->next) {
        if (i->is_reference != 0) path_text(i->data.path, out, depth + 1);
        else out += std::to_string(i->data.value);
        if (i->next != nullptr) out += ',';
      }
      out += ']';
    }
    if (s->next != nullptr) out += '.';
  }
}

// v.kind decides which member of v.data is read, so the two must agree. The string and cast
// pointers must be set for their kinds, while a null array or record prints as empty brackets.
void value_text(const rRMValue& v, std::string& out, int depth) {
  if (depth > kDepthLimit) {
    out += "...";
    return;
  }
  switch (v.kind) {
    case ET_FLAG: out += "(flag)"; break;
    case ET_INT:
      if (v.hex != 0) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(v.data.integer));
        out += hex;
      } else {
        out += std::to_string(v.data.integer);
      }
      break;
    case ET_REAL: {
      char real[40];
      std::snprintf(real, sizeof real, "%.15g", v.data.real);
      out += real;
      // Searches just the digits added now, since earlier text in out may hold a dot or an e. 2.0
      // is printed as 2 and gets ".0", so it differs from the integer 2; 1e+20, inf and nan
      // already hold one of these characters.
      if (out.find_first_of(".eEn", out.size() - std::char_traits<char>::length(real)) == std::string::npos)
        out += ".0";
      break;
    }
    case ET_BOOL: out += v.data.boolean != 0 ? '*' : '!'; break;
    case ET_DATA: text_of(v.data.text, out); break;
    case ET_ID:
    case ET_IDLABEL: out += *v.data.string; break;
    case ET_LABEL: out += '@' + *v.data.string; break;
    case ET_DEREF: out += '#' + *v.data.string; break;
    case ET_DEREF_PATH: path_text(v.data.path, out, depth + 1); break;
    case ET_ARRAY:
      out += '[';
      for (const rRMValue* e = v.data.list != nullptr ? v.data.list->FirstValue() : nullptr; e != nullptr; e = e->next) {
        value_text(*e, out, depth + 1);
        if (e->next != nullptr) out += ',';
      }
      out += ']';
      break;
    case ET_RECORD: properties_text(v.data.record, out, '(', ')', ",", depth + 1); break;
    case ET_CAST:
      out += '&' + v.data.cast->name + '(';
      value_text(v.data.cast->value, out, depth + 1);
      out += ')';
      break;
    default: out += "?"; break;
  }
}

// Indexed by token kind, so the order must follow the RMT_ values. A kind past the end prints as
// "?".
const char* const kTokenNames[] = {"EMPTY",     "CONTROL",       "TEXT",        "SPACES",       "NBSPACES",
                                   "SECTION",   "SECTION_END",   "SPAN",        "SPAN_END",     "METADATA",
                                   "METADATA_END", "STRUCTURE",  "STRUCTURE_END", "INSERTABLE", "LINE_BREAK",
                                   "CLOSE",     "EMBEDDED",      "DELIMITER"};
// This table and the next two are indexed by kind modulo 5, 6 and 6 in rnmk_token_to_text; adding
// a name means changing the number there too.
const char* const kControlNames[] = {"MIXED", "TAB", "CR", "LF", "CRLF"};
const char* const kMetadataNames[] = {"MD_PLAIN", "MD_PROPERTIES", "MD_ARRAY", "MD_VALUE", "MD_TYPE", "MD_RECORD"};
const char* const kInsertableNames[] = {"?", "INS_NAME", "INS_CAST", "INS_DEREF", "INS_DATA", "INS_TILDE"};

void name_label(const std::string& name, const std::string& label, std::string& out) {
  out += name;
  if (!label.empty()) out += '@' + label;
}

}  // namespace

void rnmk_value_to_text(const rRMValue& value, std::string& out) { value_text(value, out, 0); }

void rnmk_properties_to_text(const cRMProperties* list, std::string& out) {
  properties_text(list, out, '<', '>', "; ", 0);
}

// Kinds without a case below print just their name, and so does a section, span, structure,
// metadata or insertable token with a null payload. A control token must have its payload.
void rnmk_token_to_text(const rRMToken& t, std::string& out) {
  out += t.kind < std::size(kTokenNames) ? kTokenNames[t.kind] : "?";
  switch (t.kind) {
    case RMT_CONTROL:
      out += ' ';
      out += kControlNames[t.payload.control->kind % 5];
      out += ' ' + std::to_string(t.payload.control->count);
      break;
    case RMT_TEXT:
    case RMT_DELIMITER:
      out += ' ';
      text_of(t.payload.text, out);
      break;
    case RMT_SPACES:
    case RMT_NBSPACES: out += ' ' + std::to_string(t.payload.count); break;
    case RMT_SECTION:
    case RMT_SECTION_END:
      if (const rRMT_SECTION* s = t.payload.section) {
        out += ' ';
        name_label(s->name, s->label, out);
        if (s->properties != nullptr) {
          out += ' ';
          rnmk_properties_to_text(s->properties, out);
        }
      }
      break;
    case RMT_SPAN:
    case RMT_SPAN_END:
      if (t.payload.properties != nullptr) {
        out += ' ';
        rnmk_properties_to_text(t.payload.properties, out);
      }
      break;
    case RMT_STRUCTURE:
    case RMT_STRUCTURE_END:
      if (const rRMT_STRUCTURE* s = t.payload.structure) {
        out += ' ';
        if (s->reference != 0) out += '#';
        name_label(s->name, s->label, out);
        if (s->properties != nullptr) {
          out += ' ';
          rnmk_properties_to_text(s->properties, out);
        }
      }
      break;
    case RMT_METADATA:
    case RMT_METADATA_END:
      if (const rRMT_METADATA* m = t.payload.metadata) {
        out += ' ';
        out += kMetadataNames[m->kind % 6];
        out += ' ';
        if (m->variable != 0) out += '#';
        name_label(m->name, m->label, out);
        if (m->type != nullptr) out += ":" + std::string(m->type->reference != 0 ? "&" : "") + m->type->name;
        // m->kind tells which member of m->data to read. A null property list prints as <> here,
        // but a null array or value adds nothing.
        if (m->kind == MD_PROPERTIES || m->kind == MD_RECORD) {
          out += ' ';
          rnmk_properties_to_text(m->data.properties, out);
        } else if (m->kind == MD_ARRAY && m->data.list != nullptr) {
          // Wraps the bare list in a temporary array value, so value_text prints it with the same
          // brackets and commas as a nested array.
          rRMValue holder{};
          holder.kind = ET_ARRAY;
          holder.data.list = m->data.list;
          out += ' ';
          value_text(holder, out, 0);
        } else if (m->kind == MD_VALUE && m->data.value != nullptr) {
          out += " = ";
          value_text(*m->data.value, out, 0);
        }
      }
      break;
    case RMT_INSERTABLE:
      if (const rRMT_INSERTABLE* i = t.payload.insertable) {
        out += ' ';
        out += kInsertableNames[i->kind % 6];
        out += ' ';
        // path_text writes the # of a dereference itself; adding it here too would give ##a.
        if (i->variable != 0 && i->kind != INS_DEREF) out += '#';
        switch (i->kind) {
          case INS_NAME:
            name_label(i->name, i->label, out);
            if (i->data.properties != nullptr) {
              out += ' ';
              rnmk_properties_to_text(i->data.properties, out);
            }
            break;
          case INS_CAST:
            out += '&' + i->data.cast->name + '(';
            value_text(i->data.cast->value, out, 0);
            out += ')';
            break;
          case INS_DEREF: path_text(i->data.path, out, 0); break;
          case INS_DATA: text_of(i->data.text, out); break;
          case INS_TILDE: out += std::to_string(i->data.tildes); break;
          default: break;
        }
      }
      break;
    case RMT_EMBEDDED:
      if (t.payload.embedded != nullptr) out += ' ' + std::to_string(t.payload.embedded->Size()) + " bytes";
      break;
    default: break;
  }
}

// A null first adds nothing, and the last line also ends in a line feed.
void rnmk_tokens_to_text(const rRMToken* first, std::string& out) {
  for (const rRMToken* t = first; t != nullptr; t = t->next) {
    rnmk_token_to_text(*t, out);
    out += '\n';
  }
}

}  // namespace mkp
