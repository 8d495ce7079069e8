// Reading an SVG document into a picture: expat parses the XML in blocks of 512 bytes, the reader's
// handlers send each element of the subset read to its reader, and the bounds of all outlines are
// taken at the end. Nothing outside the document is ever loaded: no external DTD, no external
// entity; expat's guard against entity amplification stays on.
#include <expat.h>

#include <exception>
#include <memory>
#include <string>

#include "framework/pmk_errors.h"
#include "raster/ras_basics.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_transform.h"
#include "render/pmk_svg_grammar.h"
#include "render/pmk_svg_parser.h"

namespace rnd {

using namespace pmk;

namespace {

constexpr int32_t kBlock = 512;

XML_Parser xml_of(void* handle) { return static_cast<XML_Parser>(handle); }

// The reader behind the XML parser's user data. An exception must not cross expat's C frames: the
// handlers keep one that is no framework error here and Open throws it again after XML_Parse.
struct rHandlerContext {
  cSVGParser* reader;
  std::exception_ptr escaped;
};

template <class Body>
void handler(void* data, Body&& body) {
  auto* context = static_cast<rHandlerContext*>(data);
  if (context->escaped) return;
  try {
    body(*context->reader);
  } catch (...) {
    context->escaped = std::current_exception();
    XML_StopParser(xml_of(context->reader->XML()), XML_FALSE);
  }
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  handler(data, [&](cSVGParser& r) { r.StartElement(name, attrs); });
}

void XMLCALL on_end(void* data, const XML_Char* name) {
  handler(data, [&](cSVGParser& r) { r.EndElement(name); });
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  handler(data, [&](cSVGParser& r) { r.CharacterData(text, length); });
}

struct rXMLFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

// Document events ----------------------------------------------------------------------------

void cSVGParser::NoteErrorLine() {
  if (mErrorLine != 0) return;
  const XML_Size line = mXML != nullptr ? XML_GetCurrentLineNumber(xml_of(mXML)) : 1;
  mErrorLine = line > 0 && line <= 0x7FFFFFFF ? int32_t(line) : 1;
}

void cSVGParser::StartElement(const char* name, tSVGAttrList attrs) {
  const std::string key = svg_key(name != nullptr ? name : "");
  const uint32_t depth = mAttrStack->Count();
  bool failed = false;
  mElementDepth.push_back(depth);
  const bool raised = !guarded(mSVG, [&] { start_element_or_raise(key, attrs, failed); });
  if (raised || failed) {
    // A failed element leaves nothing on the stack for the elements after it to inherit.
    while (mAttrStack->Count() > depth) mAttrStack->DeleteLast();
    NoteErrorLine();
  }
}

void cSVGParser::start_element_or_raise(const std::string& key, tSVGAttrList attrs, bool& failed) {
  if (key == "TITLE") mInTitle = 1;
  if (mInDefs == 0) {
    // A drawable element: its record, its own attributes and outline, its record completed.
    auto shape = [&](auto read) { failed = !(BeginPath() && (this->*read)(attrs) && PathClose()); };
    if (key == "G") {
      failed = !(PushAttributes() && ParseAttributes(attrs));
      return;
    }
    if (key == "PATH") {
      if (mInPath != 0) svg_error_raise(errSVG, "{this.mInPath=TRUE}");
      shape(&cSVGParser::ParsePath);
      if (!failed) mInPath = 1;
      return;
    }
    if (key == "RECT") return shape(&cSVGParser::ParseRect);
    if (key == "ELLIPSE") return shape(&cSVGParser::ParseEllipse);
    if (key == "CIRCLE") return shape(&cSVGParser::ParseCircle);
    if (key == "LINE") return shape(&cSVGParser::ParseLine);
    if (key == "POLYLINE") {
      failed = !(BeginPath() && ParsePoly(attrs, false) && PathClose());
      return;
    }
    if (key == "POLYGON") {
      failed = !(BeginPath() && ParsePoly(attrs, true) && PathClose());
      return;
    }
  }
  if (key == "DEFS") {
    ++mInDefs;
    return;
  }
  if (key == "MASK") {
    if (mInMask != 0) svg_error_raise(errSVG, "{this.mInMask=TRUE}");
    mInMask = 1;
    return;
  }
  if (mInMask != 0) return;
  const bool linear = key == "LINEARGRADIENT";
  if (linear || key == "RADIALGRADIENT") {
    if (mInGrad != GR_NONE) svg_error_raise(errSVG, "{this.mInGrad<>GR_NONE}");
    mInGrad = linear ? GR_LINEAR : GR_RADIAL;
    failed = !ParseGradient(attrs);
  } else if (key == "STOP" && mInGrad != GR_NONE) {
    failed = !ParseStop(attrs);
  }
}

void cSVGParser::EndElement(const char* name) {
  const std::string key = svg_key(name != nullptr ? name : "");
  // The stack goes back to where it stood when the element began: a group pops its entry, and an
  // element whose reading failed half-way leaves nothing behind.
  if (!mElementDepth.empty()) {
    const uint32_t depth = mElementDepth.back();
    mElementDepth.pop_back();
    while (mAttrStack->Count() > depth) mAttrStack->DeleteLast();
  }
  if (key == "TITLE") {
    mInTitle = 0;
  } else if (key == "PATH") {
    mInPath = 0;
  } else if (key == "DEFS") {
    if (mInDefs > 0) --mInDefs;
  } else if (key == "MASK") {
    mInMask = 0;
  } else if (mInMask == 0 && (key == "LINEARGRADIENT" || key == "RADIALGRADIENT")) {
    const bool linear = key == "LINEARGRADIENT";
    const bool ends = guarded(mSVG, [&] {
      if (mInGrad != (linear ? GR_LINEAR : GR_RADIAL)) {
        svg_error_raise(errSVG, linear ? "{this.mInGrad<>GR_LINEAR}" : "{this.mInGrad<>GR_RADIAL}");
      }
      mInGrad = GR_NONE;
      mGrad = nullptr;
    });
    if (!ends) NoteErrorLine();
  }
}

void cSVGParser::CharacterData(const char* text, int length) {
  if (mInTitle == 1 && text != nullptr && length > 0) mSVG->mTitle.append(text, std::size_t(length));
}

// Reading ------------------------------------------------------------------------------------

bool cImageSVG::Open(cFlow* flow, tSVGProgress progress) {
  if (mLoaded != 0) return true;
  return guarded(this, [&] {
    if (flow == nullptr) svg_error_raise(errSVG, "{flow=NIL}");
    if (!flow->IsOpened()) svg_error_raise(errSVG, "{not flow.IsOpened}");
    std::unique_ptr<XML_ParserStruct, rXMLFree> xml(XML_ParserCreate(nullptr));
    if (!xml) svg_error_raise(errSVG, "{XML_ParserCreate=NIL}");
    // Parameter entities and the external DTD subset are never read; with no external entity
    // handler installed, external general entities are not loaded either.
    XML_SetParamEntityParsing(xml.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    cSVGParser reader(this, xml.get());
    rHandlerContext context{&reader, nullptr};
    XML_SetUserData(xml.get(), &context);
    XML_SetElementHandler(xml.get(), on_start, on_end);
    XML_SetCharacterDataHandler(xml.get(), on_text);

    // A flow that cannot tell its size or position, or stands beyond its end, has no document
    // to hand over: its negative byte count must not reach Read.
    const int64_t size = flow->Size();
    const int64_t position = flow->Curr();
    if (size < 0 || position < 0 || position > size) {
      svg_error_raise(errSVG, "{flow.Size-flow.Curr<0}");
    }
    const int64_t total = size - position;
    int64_t remaining = total;
    char buffer[kBlock];
    do {
      if (progress != nullptr &&
          !progress(this, total > 0 ? double(remaining) * 100.0 / double(total) : 100.0)) {
        error_raise(errProgressBreak, "{cImageSVG.Open}");
      }
      const int32_t load = int32_t(remaining < kBlock ? remaining : kBlock);
      if (load > 0 && !flow->Read(buffer, load)) svg_error_raise(errSVG, "{flow.Read(buff ,load )<>load}");
      const bool final = load == remaining;
      const XML_Status status = XML_Parse(xml.get(), buffer, load, final ? XML_TRUE : XML_FALSE);
      if (context.escaped) std::rethrow_exception(context.escaped);
      if (status != XML_STATUS_OK) {
        svg_error_raise(errSVG, "{XML_Parse=\"", XML_ErrorString(XML_GetErrorCode(xml.get())),
                        "\" at line " + std::to_string(XML_GetCurrentLineNumber(xml.get())) + "}");
      }
      // Checked after every block, the last one too: an element error fails the reading wherever
      // it stands in the document.
      if (reader.GetErrorLine() > 0) {
        svg_error_raise(errSVGCorrupt, "{at line " + std::to_string(reader.GetErrorLine()) + "}");
      }
      remaining -= load;
    } while (remaining > 0);

    mBounds = rRectD{};
    ras::conv_curve<ras::path_storage> curve(mPath);
    ras::trans_affine transform;
    ras::conv_transform<ras::conv_curve<ras::path_storage>> shape(curve, transform);
    bool first = true;
    for (void* e = mAttributes->First(); e != nullptr; e = mAttributes->Next(e)) {
      const auto* a = static_cast<const rSVGAttr*>(e);
      transform = a->mTransform;
      shape.rewind(a->mIndex);
      double x = 0, y = 0;
      for (unsigned cmd = shape.vertex(&x, &y); !ras::is_stop(cmd); cmd = shape.vertex(&x, &y)) {
        if (!ras::is_vertex(cmd)) continue;
        if (first) {
          mBounds.left = mBounds.right = x;
          mBounds.top = mBounds.bottom = y;
          first = false;
          continue;
        }
        if (x < mBounds.left) mBounds.left = x;
        if (y < mBounds.top) mBounds.top = y;
        if (x > mBounds.right) mBounds.right = x;
        if (y > mBounds.bottom) mBounds.bottom = y;
      }
    }
    mLoaded = 1;
  });
}

}  // namespace rnd
