#include "design/com_skins_parser_values.h"

#include "design/com_avalue.h"
#include "design/com_skins_model.h"
#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"

namespace dsn {

bool key_is(const std::string* name, std::string_view key) {
  if (name == nullptr) return false;
  std::string a, b;
  pmk::string_upper_trim(*name, a);
  pmk::string_upper_trim(key, b);
  return a == b;
}

const mkp::rRMProperty* first_property(const mkp::cRMProperties* properties) {
  return properties != nullptr ? properties->FirstProperty() : nullptr;
}

bool is_text(const mkp::rRMValue& v) {
  return v.kind == mkp::ET_DATA || v.kind == mkp::ET_ID || v.kind == mkp::ET_LABEL ||
         v.kind == mkp::ET_IDLABEL || v.kind == mkp::ET_DEREF;
}

bool is_number(const mkp::rRMValue& v) { return v.kind == mkp::ET_INT || v.kind == mkp::ET_REAL; }

bool is_list(const mkp::rRMProperty* p) { return p != nullptr && p->value.kind == mkp::ET_ARRAY; }

const mkp::rRMValue* list_first(const mkp::rRMProperty* p) {
  if (!is_list(p) || p->value.data.list == nullptr) return nullptr;
  return p->value.data.list->FirstValue();
}

uint32_t list_count(const mkp::rRMProperty* p) {
  if (!is_list(p) || p->value.data.list == nullptr) return 0;
  return p->value.data.list->Count();
}

bool read_text(const mkp::rRMProperty* p, std::string& out) {
  std::string text;
  if (!is_text(p->value) || !mkp::rnmk_value_text(&p->value, text)) return false;
  out = std::move(text);
  return true;
}

bool read_switch(const mkp::rRMProperty* p, uint8_t& out) {
  std::string text;
  if (!read_text(p, text)) return false;
  std::string key;
  pmk::string_upper_trim(text, key);
  out = key == "TRUE" || key == "ON" || key == "YES" ? 1 : 0;
  return true;
}

bool read_int(const mkp::rRMProperty* p, int32_t& out) {
  return p->value.kind == mkp::ET_INT && mkp::rnmk_property_int(p, out);
}

bool read_real(const mkp::rRMProperty* p, double& out) {
  return is_number(p->value) && mkp::rnmk_property_real(p, out);
}

void set_value(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
               rAValue& value, ePhase text_phase, ePhase number_phase) {
  switch (ReadValueForm(p, bit, found)) {
    case 1: {
      std::string text;
      mkp::rnmk_property_text(p, text);
      if (!value.SetExpression(text, &c.design, c.list)) parse_fail(text_phase);
      break;
    }
    case 2: {
      double x = 0;
      mkp::rnmk_property_real(p, x);
      if (!value.SetNumber(&c.design, x)) parse_fail(number_phase);
      break;
    }
    default:
      break;
  }
}

bool set_quietly(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
                 rAValue& value) {
  switch (ReadValueForm(p, bit, found)) {
    case 1: {
      std::string text;
      mkp::rnmk_property_text(p, text);
      return value.SetExpression(text, &c.design, c.list);
    }
    case 2: {
      double x = 0;
      mkp::rnmk_property_real(p, x);
      return value.SetNumber(&c.design, x);
    }
    default:
      return true;
  }
}

}  // namespace dsn
