#pragma once
// Internal text is UTF-8; GBK and GB18030 exist only at the edges (files, pages, frames).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jc {

// GBK (code page 936) bytes to UTF-8; undecodable bytes become U+FFFD.
std::string gbkToUtf8(std::string_view gbk);
// UTF-8 to GBK bytes; characters GBK lacks become '?'.
std::string utf8ToGbkBytes(std::string_view utf8);
std::string gb18030ToUtf8(std::string_view bytes);
std::string utf8ToGb18030(std::string_view utf8);
// Bytes claimed to be UTF-8; invalid sequences replaced with U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

// The text between the first `left` at or after `from` (1-based, in bytes) and the next `right`
// after it; empty when either is missing. "#引号" in a marker stands for '"'. ASCII case is
// ignored unless caseSensitive.
std::string textBetween(std::string_view text, std::string_view left, std::string_view right,
                        std::size_t from = 1, bool caseSensitive = false);
// Applies each (search, replacement) pair in order to the result of the previous one.
std::string replacePairs(std::string text,
                         const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace jc
