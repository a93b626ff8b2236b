#pragma once
// A few short strings in one allocation: a list view row's caption and
// sub-item texts.
// A hundred thousand rows of four texts each would otherwise cost a vector
// and up to four strings apiece; packed, they cost one block each.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "classlib/Strings.h"

class TPackedStrings {
public:
    TPackedStrings() = default;
    // Throws std::length_error when the texts together pass 4 GiB.
    explicit TPackedStrings(const std::vector<std::string_view>& texts);
    explicit TPackedStrings(const std::vector<CodePageString>& texts);
    TPackedStrings(TPackedStrings&&) noexcept = default;
    TPackedStrings& operator=(TPackedStrings&&) noexcept = default;
    TPackedStrings(const TPackedStrings& other);
    TPackedStrings& operator=(const TPackedStrings& other);

    int Count() const;
    // The text at index, or an empty one when there is none. The view holds
    // until this object changes.
    std::string_view Text(int index) const;
    std::vector<std::string_view> Views() const;
    // These texts and text after them, packed without a list of views: rows
    // are mostly filled a sub-item at a time.
    TPackedStrings Appended(std::string_view text) const;

private:
    std::unique_ptr<char[]> CopyBlock() const;
    // Layout: the count, each text's end offset, then the bytes (PackedStrings.cpp).
    std::unique_ptr<char[]> FBlock;
};
