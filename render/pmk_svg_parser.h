// The SVG reader's state while it fills a picture: the stack of inherited attributes, the flags of
// the structural elements it stands in, the gradient and stop being read, and the numbers of the
// current path command. Its readers turn presentation attributes, path data and the basic shapes
// into the picture's records and outlines; the document reader calls them element by element.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pmk_object.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_trans_affine.h"
#include "render/pmk_svg.h"
#include "render/pmk_svg_grammar.h"

namespace rnd {

// An element's attributes as the XML parser hands them over: name, value, name, value, ..., nil.
using tSVGAttrList = const char* const*;

// Calls read(name, value) for each attribute in document order until it answers false; answers
// whether every call answered true. A nil list has no attributes.
template <class Read>
bool svg_each_attribute(tSVGAttrList attrs, Read&& read) {
  for (std::size_t i = 0; attrs != nullptr && attrs[i] != nullptr && attrs[i + 1] != nullptr; i += 2) {
    if (!read(attrs[i], attrs[i + 1])) return false;
  }
  return true;
}

// Every reader answers false after a failure that it has recorded in the picture's exception log
// (code and phase text, with svg_error_message as the message function).
class cSVGParser : public pmk::cBase {
 public:
  // A reader of (name, value) pairs, the receiver of ParseStyle.
  using tPairReader = bool (cSVGParser::*)(std::string_view name, std::string_view value);

  // picture is not owned; xml is the document reader's XML parser (nil when there is none).
  cSVGParser(cImageSVG* picture, void* xml);
  ~cSVGParser() override;
  bool Identify(int32_t id) const override;

  // Attribute stack --------------------------------------------------------------------------
  // Pushes a copy of the top record (a default record on an empty stack).
  bool PushAttributes();
  bool PopAttributes();                  // errSVG "{mAttrStack.Count=0}"
  rSVGAttr* CurrentAttributes();         // errSVG "{mAttrStack.Last=NIL}"
  // Begins a drawable element: pushes, starts a new path and appends the element's record to the
  // picture with that path id.
  bool BeginPath();
  // Ends it: the element's own attributes (all but the link and the path id) go into its record
  // in the picture, then the stack is popped.
  bool PathClose();

  // Presentation attributes ----------------------------------------------------------------
  bool ParseAttributes(tSVGAttrList attrs);
  bool ParseAttr(std::string_view name, std::string_view value);
  bool ParseStyle(std::string_view text, tPairReader reader);
  // The colour in mColor, or nil: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba()/hsl()/hsla() with
  // numbers or percentages, transparent and the SVG colour names (currentColor is the paint
  // readers' and stop reader's business).
  const ras::rgba8* ParseColor(std::string_view text);
  // True with the gradient when text is "url(#id)" naming a known gradient. A reference to an
  // unknown id is recorded (errSVGColor); text that is no reference answers false silently.
  bool ParseGradientRef(std::string_view text, rSVGGradient*& gradient);
  // Reads a transform list and combines it into transform (the list acts first, then what
  // transform held); transform is unchanged on failure.
  bool ParseTransform(std::string_view text, ras::trans_affine& transform);

  // Path data and shapes -------------------------------------------------------------------
  // Always true: errors in the data or the attributes are logged and the rest is drawn.
  bool ParsePath(tSVGAttrList attrs);
  bool TokenizePathData(std::string_view text);
  // Runs one command letter over the numbers of the path data read last.
  bool PathCommand(char letter);
  bool ParseRect(tSVGAttrList attrs);
  bool ParseEllipse(tSVGAttrList attrs);
  bool ParseCircle(tSVGAttrList attrs);
  bool ParseLine(tSVGAttrList attrs);
  bool ParsePoly(tSVGAttrList attrs, bool close);
  bool ParsePolyline(tSVGAttrList attrs) { return ParsePoly(attrs, false); }
  bool ParsePolygon(tSVGAttrList attrs) { return ParsePoly(attrs, true); }
  bool ParsePoints(std::string_view text);

  // Gradients and stops ---------------------------------------------------------------------
  // Reads a gradient element of the kind in mInGrad into a new record of the picture (mGrad).
  bool ParseGradient(tSVGAttrList attrs);
  bool ParseGradientAttr(std::string_view name, std::string_view value);
  // Reads a stop of mGrad. A gradient with stops of its own gets its own list, even when it
  // took a referenced gradient's list before: that gradient keeps its stops.
  bool ParseStop(tSVGAttrList attrs);
  bool ParseStopAttr(std::string_view name, std::string_view value);

  // Document events -------------------------------------------------------------------------
  // The XML parser's handlers (the document reader installs them). Element failures are recorded
  // and noted as the error line; they never stop the XML parser. A failed drawable element, and
  // one that adds no outline, leave no record in the picture.
  void StartElement(const char* name, tSVGAttrList attrs);
  void EndElement(const char* name);
  void CharacterData(const char* text, int length);
  // Keeps the XML parser's current line as the line of the first element error (line 1 without
  // an XML parser).
  void NoteErrorLine();
  int32_t GetErrorLine() const { return mErrorLine; }
  // Whether the document's first element was an svg element.
  bool RootIsSVG() const { return mRoot == 1; }
  // What lengths with units and percentages are measured against (set from the root element).
  const rSVGMeasure& Measure() const { return mMeasure; }

  // Reading state, for the document reader and tests.
  cImageSVG* Picture() const { return mSVG; }
  void* XML() const { return mXML; }
  cSVGAttributes* AttrStack() const { return mAttrStack; }
  cDouble* Args() const { return mArgs; }
  const ras::rgba8& Color() const { return mColor; }

  uint8_t mInTitle = 0;
  uint8_t mInPath = 0;
  // Open defs elements: a defs inside defs ends with its own end tag, not the outer one's.
  uint32_t mInDefs = 0;
  uint8_t mInGrad = GR_NONE;
  rSVGGradient* mGrad = nullptr;
  rSVGColorStop* mStop = nullptr;
  uint8_t mInMask = 0;
  int32_t mErrorLine = 0;

 private:
  // Where a paint reader writes: the flag, gradient, colour and currentColor flag of fill or stroke.
  struct rPaint {
    uint8_t* flag;
    rSVGGradient** gradient;
    ras::rgba8* color;
    uint8_t* current;
  };
  // One presentation attribute: its name in key form and the reader that writes its value into a
  // record. A reader raises on a value it cannot take and leaves the record as it was.
  struct rAttrReader {
    std::string_view key;
    void (cSVGParser::*read)(rSVGAttr& record, std::string_view value);
  };
  static const rAttrReader kAttrReaders[];
  void read_fill(rSVGAttr& a, std::string_view v);
  void read_stroke(rSVGAttr& a, std::string_view v);
  void read_fill_opacity(rSVGAttr& a, std::string_view v);
  void read_stroke_opacity(rSVGAttr& a, std::string_view v);
  void read_fill_rule(rSVGAttr& a, std::string_view v);
  void read_stroke_width(rSVGAttr& a, std::string_view v);
  void read_line_cap(rSVGAttr& a, std::string_view v);
  void read_line_join(rSVGAttr& a, std::string_view v);
  void read_miter_limit(rSVGAttr& a, std::string_view v);
  void read_transform(rSVGAttr& a, std::string_view v);
  void read_color(rSVGAttr& a, std::string_view v);
  void opacity_or_raise(std::string_view name, std::string_view value, double& target);
  // The root element's width, height, viewBox and preserveAspectRatio.
  void read_view(tSVGAttrList attrs);
  // A geometry length of a shape: invalid text is logged, leaves target as it was and answers false.
  bool shape_length(std::string_view name, std::string_view value, eSVGAxis axis, double& target);

  // The raising forms: each raises instead of recording, so that a reader calling another does
  // not record the same failure twice.
  rSVGAttr* current_or_raise();
  void attr_or_raise(std::string_view name, std::string_view value);
  void style_or_raise(std::string_view text, tPairReader reader);
  const ras::rgba8& color_or_raise(std::string_view text);
  bool gradient_ref_or_raise(std::string_view text, rSVGGradient*& gradient);
  void transform_or_raise(std::string_view text, ras::trans_affine& transform);
  void path_data_or_raise(std::string_view text);
  void path_command_or_raise(char letter);
  // One run of a command's numbers (none for Z); first: the command's first run (a move's first
  // pair moves, the others draw lines).
  void path_group(char letter, const double* p, bool first);
  void points_or_raise(std::string_view text);
  // The attributes of a shape other than its geometry: style to ParseStyle, others to ParseAttr,
  // with the shape readers' own phases on failure.
  void shape_attr_or_raise(std::string_view name, std::string_view value);
  // Walks a shape's attributes: geometry(key, value) answers whether it took one; the others go
  // to shape_attr_or_raise.
  template <class Geometry>
  void shape_attrs_or_raise(tSVGAttrList attrs, Geometry&& geometry);
  // The paint of fill or stroke: none, currentColor, inherit, a colour, or url(#id) with an optional
  // fallback that paints when the id names no gradient (without one, nothing is painted).
  void paint_or_raise(std::string_view value, rPaint paint);

  void gradient_attr_or_raise(std::string_view name, std::string_view value);
  void stop_attr_or_raise(std::string_view name, std::string_view value);
  // Reads a gradient coordinate ("12", "50%") into value with its bit in mGiven and mPercent.
  void gradient_coordinate(std::string_view value, uint16_t bit, double& target);
  // xlink:href of mGrad: the reference and what the chain of references hands down.
  void gradient_href_or_raise(std::string_view value);
  void start_element_or_raise(const std::string& key, tSVGAttrList attrs, bool& failed);

  // The point that relative coordinates start from: the last vertex, or after a closed sub-path
  // that sub-path's first point, as SVG defines it.
  void relative_base(double& x, double& y) const;

  cImageSVG* mSVG;
  void* mXML;
  cSVGAttributes* mAttrStack;
  ras::rgba8 mColor;
  cDouble* mArgs;  // the numbers of a point list
  // The numbers of the current path command's run being read, and the runs drawn before it.
  std::vector<double> mNumbers;
  std::size_t mGroupsDone = 0;
  // Where the current sub-path of the path data began.
  double mSubpathX = 0, mSubpathY = 0;
  // The last control point of the previous segment when it was a cubic (C, S) or a quadratic (Q, T)
  // curve, which the smooth forms reflect; 0 after any other segment.
  char mPrevCurve = 0;
  double mCtrlX = 0, mCtrlY = 0;
  // 0 before the first element, 1 when it was svg, 2 otherwise.
  uint8_t mRoot = 0;
  rSVGMeasure mMeasure;
  // The stop being read: currentColor as its colour, its opacity and its color property, which
  // apply when all its attributes are read.
  bool mStopCurrent = false;
  double mStopOpacity = 1;
  ras::rgba8 mStopColorProperty;
  // The attribute stack's depth when each open element began: its end tag brings the stack back
  // there, so nothing an element pushed outlives it.
  std::vector<uint32_t> mElementDepth;
};

}  // namespace rnd
