// The font file fontconfig picks for a face name, as the glyph service does: tests and benchmarks
// that open the same file with FreeType or cairo, or make a font from it, start here.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

namespace test_support {

inline std::string font_file(const char* face)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

}  // namespace test_support
