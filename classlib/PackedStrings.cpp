#include "classlib/PackedStrings.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::size_t Word = sizeof(std::uint32_t);

std::uint32_t ReadWord(const char* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, Word);
    return value;
}

void WriteWord(char* at, std::size_t value)
{
    const auto word = static_cast<std::uint32_t>(value);
    std::memcpy(at, &word, Word);
}

constexpr std::size_t Limit = std::numeric_limits<std::uint32_t>::max();

void CheckRoom(std::size_t count, std::size_t bytes, std::size_t more)
{
    if (count + 1 > Limit / Word)
        throw std::length_error("too many texts to pack");
    if (more > Limit - bytes)
        throw std::length_error("texts too long to pack");
}

template <class Texts>
std::unique_ptr<char[]> Pack(const Texts& texts)
{
    if (texts.empty())
        return nullptr;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CheckRoom(i, bytes, texts[i].size());
        bytes += texts[i].size();
    }
    const std::size_t head = Word * (1 + texts.size());
    auto block = std::make_unique_for_overwrite<char[]>(head + bytes);
    WriteWord(block.get(), texts.size());
    std::size_t end = 0;
    char* out = block.get() + head;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].empty())
            std::memcpy(out + end, texts[i].data(), texts[i].size());
        end += texts[i].size();
        WriteWord(block.get() + Word * (1 + i), end);
    }
    return block;
}

}  // namespace

TPackedStrings::TPackedStrings(const std::vector<std::string_view>& texts) : FBlock(Pack(texts)) {}

TPackedStrings::TPackedStrings(const std::vector<CodePageString>& texts) : FBlock(Pack(texts)) {}

TPackedStrings::TPackedStrings(const TPackedStrings& other) : FBlock(other.CopyBlock()) {}

TPackedStrings& TPackedStrings::operator=(const TPackedStrings& other)
{
    if (this != &other)
        FBlock = other.CopyBlock();
    return *this;
}

std::unique_ptr<char[]> TPackedStrings::CopyBlock() const
{
    const std::size_t count = std::size_t(Count());
    if (count == 0)
        return nullptr;
    const std::size_t size = Word * (1 + count) + ReadWord(FBlock.get() + Word * count);
    auto block = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(block.get(), FBlock.get(), size);
    return block;
}

int TPackedStrings::Count() const
{
    return FBlock ? int(ReadWord(FBlock.get())) : 0;
}

std::string_view TPackedStrings::Text(int index) const
{
    const int count = Count();
    if (index < 0 || index >= count)
        return {};
    const char* bytes = FBlock.get() + Word * (1 + std::size_t(count));
    const std::uint32_t start = index == 0 ? 0 : ReadWord(FBlock.get() + Word * std::size_t(index));
    const std::uint32_t end = ReadWord(FBlock.get() + Word * (1 + std::size_t(index)));
    return std::string_view(bytes + start, end - start);
}

TPackedStrings TPackedStrings::Appended(std::string_view text) const
{
    // The block grows by one end offset and the text: the offsets and bytes
    // there are go over as they are, without a list of views.
    const std::size_t count = std::size_t(Count());
    const std::size_t bytes = count == 0 ? 0 : ReadWord(FBlock.get() + Word * count);
    CheckRoom(count, bytes, text.size());
    const std::size_t head = Word * (2 + count);
    TPackedStrings result;
    result.FBlock = std::make_unique_for_overwrite<char[]>(head + bytes + text.size());
    char* out = result.FBlock.get();
    WriteWord(out, count + 1);
    if (count > 0) {
        std::memcpy(out + Word, FBlock.get() + Word, Word * count);
        std::memcpy(out + head, FBlock.get() + Word * (1 + count), bytes);
    }
    WriteWord(out + Word * (1 + count), bytes + text.size());
    if (!text.empty())
        std::memcpy(out + head + bytes, text.data(), text.size());
    return result;
}

std::vector<std::string_view> TPackedStrings::Views() const
{
    std::vector<std::string_view> views(static_cast<std::size_t>(Count()));
    for (std::size_t i = 0; i < views.size(); ++i)
        views[i] = Text(int(i));
    return views;
}
