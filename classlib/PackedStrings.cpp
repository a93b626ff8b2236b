#include "classlib/PackedStrings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Layout: a 32-bit head (the count, shifted left once, and in its lowest bit
// whether the offsets are wide), each text's end offset, then the bytes.
// The offsets take 16 bits while the bytes do, else 32: most rows' texts
// are a few dozen bytes, and two bytes fewer an offset keep their block in
// a smaller heap chunk.
constexpr std::size_t Head = sizeof(std::uint32_t);
constexpr std::size_t NarrowMost = 0xFFFF;
constexpr std::size_t Limit = std::numeric_limits<std::uint32_t>::max();

std::uint32_t ReadHead(const char* block)
{
    std::uint32_t value;
    std::memcpy(&value, block, Head);
    return value;
}

std::size_t CountOf(const char* block)
{
    return ReadHead(block) >> 1;
}

std::size_t WidthOf(const char* block)
{
    return (ReadHead(block) & 1) ? 4 : 2;
}

std::size_t WidthFor(std::size_t bytes)
{
    return bytes > NarrowMost ? 4 : 2;
}

void WriteHead(char* block, std::size_t count, std::size_t width)
{
    const auto head = static_cast<std::uint32_t>(count << 1 | (width == 4 ? 1u : 0u));
    std::memcpy(block, &head, Head);
}

std::size_t ReadEnd(const char* block, std::size_t width, std::size_t index)
{
    const char* at = block + Head + width * index;
    if (width == 2) {
        std::uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void WriteEnd(char* block, std::size_t width, std::size_t index, std::size_t end)
{
    char* at = block + Head + width * index;
    if (width == 2) {
        const auto value = static_cast<std::uint16_t>(end);
        std::memcpy(at, &value, 2);
    } else {
        const auto value = static_cast<std::uint32_t>(end);
        std::memcpy(at, &value, 4);
    }
}

// The bytes of all the texts of a block.
std::size_t BytesOf(const char* block)
{
    const std::size_t count = CountOf(block);
    return count == 0 ? 0 : ReadEnd(block, WidthOf(block), count - 1);
}

void CheckRoom(std::size_t count, std::size_t bytes, std::size_t more)
{
    if (count + 1 > (Limit >> 1) / 4)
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
    const std::size_t width = WidthFor(bytes);
    const std::size_t head = Head + width * texts.size();
    auto block = std::make_unique_for_overwrite<char[]>(head + bytes);
    WriteHead(block.get(), texts.size(), width);
    std::size_t end = 0;
    char* out = block.get() + head;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].empty())
            std::memcpy(out + end, texts[i].data(), texts[i].size());
        end += texts[i].size();
        WriteEnd(block.get(), width, i, end);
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
    if (!FBlock)
        return nullptr;
    const std::size_t size = Head + WidthOf(FBlock.get()) * CountOf(FBlock.get()) + BytesOf(FBlock.get());
    auto block = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(block.get(), FBlock.get(), size);
    return block;
}

int TPackedStrings::Count() const
{
    return FBlock ? int(CountOf(FBlock.get())) : 0;
}

std::string_view TPackedStrings::Text(int index) const
{
    const int count = Count();
    if (index < 0 || index >= count)
        return {};
    const char* block = FBlock.get();
    const std::size_t width = WidthOf(block);
    const char* bytes = block + Head + width * std::size_t(count);
    const std::size_t start = index == 0 ? 0 : ReadEnd(block, width, std::size_t(index) - 1);
    const std::size_t end = ReadEnd(block, width, std::size_t(index));
    return std::string_view(bytes + start, end - start);
}

TPackedStrings TPackedStrings::Appended(std::string_view text) const
{
    // The block grows by one end offset and the text: the offsets and bytes
    // there are go over as they are (widened when the bytes outgrow narrow
    // offsets), without a list of views.
    const std::size_t count = std::size_t(Count());
    const std::size_t bytes = FBlock ? BytesOf(FBlock.get()) : 0;
    CheckRoom(count, bytes, text.size());
    const std::size_t oldWidth = FBlock ? WidthOf(FBlock.get()) : 2;
    const std::size_t width = std::max(oldWidth, WidthFor(bytes + text.size()));
    const std::size_t head = Head + width * (count + 1);
    TPackedStrings result;
    result.FBlock = std::make_unique_for_overwrite<char[]>(head + bytes + text.size());
    char* out = result.FBlock.get();
    WriteHead(out, count + 1, width);
    if (count > 0) {
        if (width == oldWidth) {
            std::memcpy(out + Head, FBlock.get() + Head, width * count);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                WriteEnd(out, width, i, ReadEnd(FBlock.get(), oldWidth, i));
        }
        std::memcpy(out + head, FBlock.get() + Head + oldWidth * count, bytes);
    }
    WriteEnd(out, width, count, bytes + text.size());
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
