// Reading an SVG document into a picture: expat parses the XML handed over whole, the reader's
// handlers send each element of the subset read to its reader, and the bounds of all outlines are
// taken at the end. Nothing outside the document is ever loaded: no external DTD, no external
// entity; expat's guard against entity amplification stays on.
#include <expat.h>

#include <exception>
#include <memory>
#include <string>

#include <climits>
#include "framework/pmk_errors.h"

#include "framework/pmk_exception.h"
#include "raster/ras_basics.h"
#include "render/pmk_svg_grammar.h"
#include "render/pmk_svg_parser.h"

namespace rnd {

using namespace pmk;

namespace {

// The flow is read in blocks of this size straight into expat's buffer, and parsed once whole: expat
// scans an unfinished token again with every block it is given, so a document handed over in blocks
// would cost the square of its longest attribute.
constexpr int32_t kBlock = 64 * 1024;

// The errors of one document kept in its picture's exception log.
constexpr uint32_t kMaxLogged = 1000;

XML_Parser xml_of(void* handle) { return static_cast<XML_Parser>(handle); }

// The reader behind the XML parser's user data. An exception must not cross expat's C frames, so the
// handlers catch by hand (the one try block of the reader) and Open throws it again after XML_Parse.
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
  auto logged = [&] { return mSVG->ExceptionLog() != nullptr ? mSVG->ExceptionLog()->Count() : 0u; };
  const auto errors = logged();
  const bool raised = !guarded(mSVG, [&] { start_element_or_raise(key, attrs, failed); });
  if (raised || failed) {
    // A failed element leaves nothing on the stack for the elements after it to inherit.
    while (mAttrStack->Count() > depth) mAttrStack->DeleteLast();
  }
  // Any error of the element, a dropped attribute too, is the document's first error line.
  if (raised || failed || logged() != errors) NoteErrorLine();
  // A document goes on after its errors, so one made of them would grow the log with its size: the
  // first kMaxLogged are kept, enough to tell what is wrong.
  if (cExceptionLog* log = mSVG->ExceptionLog(); log != nullptr) {
    while (log->Count() > kMaxLogged) log->DeleteLast();
  }
}

void cSVGParser::read_view(tSVGAttrList attrs) {
  rSVGView& view = mSVG->mView;
  const rSVGMeasure none;
  svg_each_attribute(attrs, [&](const char* name, const char* value) {
    const std::string key = svg_key(name);
    const std::string_view v = svg_trim(value);
    if (key == "WIDTH" || key == "HEIGHT") {
      // A percentage of a window the picture does not know leaves the size to the view box.
      double size = 0;
      if (!v.empty() && v.back() != '%' && svg_length_in(v, none, eSVGAxis::other, size) && size > 0) {
        (key == "WIDTH" ? view.width : view.height) = size;
      }
    } else if (key == "VIEWBOX") {
      double n[4];
      int count = 0;
      bool fits = true;
      svg_each_number(v, [&](const rSVGNumber& num) {
        if (count < 4 && num.in_range) n[count] = num.value;
        fits = fits && num.in_range;
        ++count;
      });
      if (count == 4 && fits && n[2] > 0 && n[3] > 0) {
        view.has_view_box = true;
        view.box_x = n[0], view.box_y = n[1], view.box_width = n[2], view.box_height = n[3];
      } else {
        log_warning(mSVG, [&] { svg_error_raise(errSVG, "{viewBox=\"", v, "\"}"); });
      }
    } else if (key == "PRESERVEASPECTRATIO") {
      static constexpr std::string_view kAlign[10] = {"NONE",     "XMINYMIN", "XMIDYMIN", "XMAXYMIN",
                                                      "XMINYMID", "XMIDYMID", "XMAXYMID", "XMINYMAX",
                                                      "XMIDYMAX", "XMAXYMAX"};
      const std::string words = svg_key(v);
      for (uint8_t i = 0; i < 10; ++i) {
        if (words.compare(0, kAlign[i].size(), kAlign[i]) == 0) view.align = i;
      }
      view.slice = words.find("SLICE") != std::string::npos;
    }
    return true;
  });
  mMeasure.width = mSVG->ViewWidth();
  mMeasure.height = mSVG->ViewHeight();
}

void cSVGParser::start_element_or_raise(const std::string& key, tSVGAttrList attrs, bool& failed) {
  if (mRoot == 0) {
    mRoot = key == "SVG" ? 1 : 2;
    if (mRoot == 1) read_view(attrs);
  }
  if (key == "TITLE") mInTitle = 1;
  if (mInDefs == 0) {
    // A drawable element: its record, its own attributes and outline, its record completed. One
    // that failed, or that added no outline, paints nothing: its record goes (an empty one would
    // share the next element's path id and paint that outline twice).
    auto shape = [&](auto read) {
      const uint32_t records = mSVG->mAttributes->Count();
      failed = !(BeginPath() && (this->*read)(attrs) && PathClose());
      const rSVGAttr* own = mSVG->mAttributes->Count() > records ? mSVG->top_attributes() : nullptr;
      if (failed || (own != nullptr && mSVG->mPath.total_vertices() <= own->mIndex)) {
        while (mSVG->mAttributes->Count() > records) mSVG->mAttributes->DeleteLast();
      }
    };
    // svg elements (the root too) are groups for the presentation attributes they carry.
    if (key == "G" || key == "SVG") {
      failed = !PushAttributes();
      if (!failed) ParseAttributes(attrs);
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
    if (key == "POLYLINE") return shape(&cSVGParser::ParsePolyline);
    if (key == "POLYGON") return shape(&cSVGParser::ParsePolygon);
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
    if (total > int64_t(INT32_MAX)) svg_error_raise(errSVG, "{document larger than 2 GiB}");
    char* buffer = static_cast<char*>(XML_GetBuffer(xml.get(), int(total > 0 ? total : 1)));
    if (buffer == nullptr) error_raise(errNEnoughMem, "{XML_GetBuffer}");
    int64_t done = 0;
    do {
      if (progress != nullptr &&
          !progress(this, total > 0 ? double(total - done) * 100.0 / double(total) : 100.0)) {
        error_raise(errProgressBreak, "{cImageSVG.Open}");
      }
      const int32_t load = int32_t(total - done < kBlock ? total - done : kBlock);
      if (load > 0 && !flow->Read(buffer + done, load))
        svg_error_raise(errSVG, "{flow.Read(buff ,load )<>load}");
      done += load;
    } while (done < total);
    const XML_Status status = XML_ParseBuffer(xml.get(), int(total), XML_TRUE);
    if (context.escaped) std::rethrow_exception(context.escaped);
    if (status != XML_STATUS_OK) {
      svg_error_raise(errSVG, "{XML_Parse=\"", XML_ErrorString(XML_GetErrorCode(xml.get())),
                      "\" at line " + std::to_string(XML_GetCurrentLineNumber(xml.get())) + "}");
    }
    if (!reader.RootIsSVG()) svg_error_raise(errSVG, "{root element is not svg}");
    // Element errors were logged and left their elements out; the picture fails only when they left
    // nothing to draw.
    if (reader.GetErrorLine() > 0 && mAttributes->Count() == 0) {
      svg_error_raise(errSVGCorrupt, "{at line " + std::to_string(reader.GetErrorLine()) + "}");
    }

    mBounds = rRectD{};
    bool first = true;
    for (void* e = mAttributes->First(); e != nullptr; e = mAttributes->Next(e)) {
      const auto* a = static_cast<const rSVGAttr*>(e);
      svg_outline_box(mPath, a->mIndex, a->mTransform, mBounds, first);
    }
    if (first) mBounds = rRectD{};
    mLoaded = 1;
  });
}

}  // namespace rnd
