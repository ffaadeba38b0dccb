// The charset of a page that names none and whose bytes are not UTF-8: GB2312 (read as GBK), as
// the Chinese WAP sites that never say so need, unless the bytes do not look like Chinese and a
// charset detector (uchardet) names a legacy charset of another script. Start with legacy_charset.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::conversion {

// The charset uchardet names for `text`, as iconv and web engines spell it, when it names
// windows-1252, ISO-8859-1 or ISO-8859-15 and the non-ASCII bytes, read as GBK, are not mostly
// common Chinese characters; or when it names a Cyrillic code page (windows-1251, KOI8-R, KOI8-U,
// IBM866, ISO-8859-5, MAC-CYRILLIC) and either the bytes do not look Chinese or there are
// enough of them for the detector to be sure. "gb2312" otherwise: no non-ASCII bytes, a CJK
// answer, another charset, or none.
std::string legacy_charset(std::string_view text);

}  // namespace lanyou::conversion
