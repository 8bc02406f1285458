// Byte helpers for tests that build or check datagrams and frames by hand.
//
// Offsets are written in each test from the protocol tables, never taken from
// the core's layout header, so that a wrong offset in the core cannot hide
// behind the same offset in a test. Every access is bounds-checked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel {
namespace lab {

inline uint16_t Be16(const std::vector<uint8_t>& b, size_t off)
{
    return static_cast<uint16_t>(b.at(off) << 8 | b.at(off + 1));
}

inline uint32_t Be32(const std::vector<uint8_t>& b, size_t off)
{
    return static_cast<uint32_t>(b.at(off)) << 24 | static_cast<uint32_t>(b.at(off + 1)) << 16 |
           static_cast<uint32_t>(b.at(off + 2)) << 8 | b.at(off + 3);
}

inline void PutBe16(std::vector<uint8_t>& b, size_t off, uint16_t v)
{
    b.at(off) = static_cast<uint8_t>(v >> 8);
    b.at(off + 1) = static_cast<uint8_t>(v);
}

inline void PutBe32(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b.at(off + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// "192.168.1.11" -> 0xC0A8010B
inline uint32_t Ip(const std::string& text)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 255 || b > 255 ||
        c > 255 || d > 255)
        throw std::runtime_error("bad address text " + text);
    return (a << 24) | (b << 16) | (c << 8) | d;
}

inline std::string IpText(uint32_t ip)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF,
                  (ip >> 8) & 0xFF, ip & 0xFF);
    return text;
}

// "02:00:00:00:00:0a" or "02-00-..." -> six bytes
inline std::vector<uint8_t> MacBytes(const std::string& text)
{
    if (text.size() < 17)
        throw std::runtime_error("bad MAC text " + text);
    std::vector<uint8_t> mac(6);
    for (size_t j = 0; j < 6; ++j)
        mac[j] = static_cast<uint8_t>(std::stoul(text.substr(3 * j, 2), nullptr, 16));
    return mac;
}

}  // namespace lab
}  // namespace kestrel
