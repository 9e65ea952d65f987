#pragma once

// Small image files made byte by byte, with the metadata a test needs: an EXIF block, a JPEG
// that carries it, a PNG with eXIf and tIME chunks.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace images {

inline void put16(std::string& bytes, unsigned value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

inline void put32(std::string& bytes, std::uint32_t value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

inline void put32BigEndian(std::string& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
}

/// The capture fields of an EXIF block; an empty one is left out.
struct ExifFields {
    std::string dateTimeOriginal; ///< "YYYY:MM:DD HH:MM:SS"
    std::string subSeconds;
    std::string offset; ///< "+09:00"
};

/// A little-endian TIFF block: IFD0 pointing to an EXIF IFD with the given fields.
inline std::string ExifBlock(const ExifFields& fields)
{
    std::vector<std::pair<unsigned, std::string>> entries;
    if (!fields.dateTimeOriginal.empty())
        entries.push_back({ 0x9003, fields.dateTimeOriginal });
    if (!fields.offset.empty())
        entries.push_back({ 0x9011, fields.offset });
    if (!fields.subSeconds.empty())
        entries.push_back({ 0x9291, fields.subSeconds });
    std::string bytes = "II";
    put16(bytes, 42);
    put32(bytes, 8);
    constexpr std::uint32_t exifIfd = 8 + 2 + 12 + 4;
    put16(bytes, 1);
    put16(bytes, 0x8769);
    put16(bytes, 4);
    put32(bytes, 1);
    put32(bytes, exifIfd);
    put32(bytes, 0);
    std::string data;
    const auto dataStart = static_cast<std::uint32_t>(exifIfd + 2 + 12 * entries.size() + 4);
    put16(bytes, static_cast<unsigned>(entries.size()));
    for (const auto& [tag, text] : entries) {
        std::string value = text + '\0';
        put16(bytes, tag);
        put16(bytes, 2);
        put32(bytes, static_cast<std::uint32_t>(value.size()));
        if (value.size() <= 4) {
            value.resize(4, '\0');
            bytes += value;
        } else {
            put32(bytes, dataStart + static_cast<std::uint32_t>(data.size()));
            data += value;
            if (data.size() % 2)
                data += '\0';
        }
    }
    put32(bytes, 0);
    return bytes + data;
}

/// A JPEG's markers with the EXIF block in its APP1 segment (none when exif is empty).
inline std::string Jpeg(const std::string& exif)
{
    std::string bytes = "\xFF\xD8";
    if (!exif.empty()) {
        const std::string payload = std::string("Exif\0\0", 6) + exif;
        bytes += "\xFF\xE1";
        bytes += static_cast<char>(((payload.size() + 2) >> 8) & 0xFF);
        bytes += static_cast<char>((payload.size() + 2) & 0xFF);
        bytes += payload;
    }
    // A comment stands for the image data.
    bytes += std::string("\xFF\xFE\x00\x07image", 9);
    bytes += "\xFF\xD9";
    return bytes;
}

inline std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline std::string PngChunk(const std::string& type, const std::string& data)
{
    std::string chunk;
    put32BigEndian(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    chunk += typed;
    put32BigEndian(chunk, Crc32(typed));
    return chunk;
}

/// A PNG's tIME chunk's data: the UTC time of the image's last change.
inline std::string PngTime(int year, int month, int day, int hour, int minute, int second)
{
    return { static_cast<char>(year >> 8), static_cast<char>(year & 0xFF), static_cast<char>(month),
        static_cast<char>(day), static_cast<char>(hour), static_cast<char>(minute),
        static_cast<char>(second) };
}

/// A one-pixel grey PNG with the given chunks after imageBytes bytes of image data.
inline std::string Png(
    const std::vector<std::pair<std::string, std::string>>& chunks, std::size_t imageBytes = 16)
{
    std::string header;
    put32BigEndian(header, 1);
    put32BigEndian(header, 1);
    header += std::string("\x08\x00\x00\x00\x00", 5);
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes += PngChunk("IHDR", header);
    bytes += PngChunk("IDAT", std::string(imageBytes, '\0'));
    for (const auto& [type, data] : chunks)
        bytes += PngChunk(type, data);
    return bytes + PngChunk("IEND", {});
}

} // namespace images
