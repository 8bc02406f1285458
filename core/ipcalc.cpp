/*
 * Does IPv4 arithmetic on host-order 32-bit values. Dotted text is checked by __IsValidDotted and
 * converted by iptolong, and values are split into and rebuilt from four-int octet arrays. The
 * popcount of the mask drives the broadcast, subnet and host figures. The only shared state is the
 * atomic first-host offset that the short getSubnetRange reads.
 */
#include "ipcalc.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdint.h>

namespace GenICam {
namespace Client {

namespace {
std::atomic<int> g_nFirstHostOffset(1);

// Shift of dotted segment k: 24, 16, 8, 0, then round again (24, 16, ...).
unsigned int SegmentShift(int k)
{
    return static_cast<unsigned int>(((24 - 8 * k) % 32 + 32) % 32);
}
} // namespace

void Cipcalc::SetFirstHostOffset(int nOffset)
{
    g_nFirstHostOffset.store(nOffset);
}

int Cipcalc::GetFirstHostOffset()
{
    return g_nFirstHostOffset.load();
}

bool Cipcalc::longtoip(unsigned int ip, char* out)
{
    std::snprintf(out, 16, "%d.%d.%d.%d", static_cast<int>((ip >> 24) & 0xFF),
                  static_cast<int>((ip >> 16) & 0xFF), static_cast<int>((ip >> 8) & 0xFF),
                  static_cast<int>(ip & 0xFF));
    return true;
}

unsigned int Cipcalc::iptolong(const char* text)
{
    if (text == NULL)
        return 0;
    // Segments are summed, not OR-ed: an octet above 255 carries into the
    // next higher one, and a fifth segment wraps onto the first octet.
    const size_t nLen = std::strlen(text);
    uint32_t nResult = 0;
    size_t nPos = 0;
    int k = 0;
    while (nPos < nLen)
    {
        size_t nEnd = nPos;
        while (nEnd < nLen && text[nEnd] != '.')
            ++nEnd;
        const size_t nSegLen = nEnd - nPos;
        if (nSegLen > 3)
            return 0;
        char szSeg[4] = {0, 0, 0, 0};
        std::memcpy(szSeg, text + nPos, nSegLen);
        nResult += static_cast<uint32_t>(std::atoi(szSeg)) << SegmentShift(k);
        ++k;
        nPos = nEnd + 1;
    }
    return nResult;
}

// Each segment takes one to three digits and at most four segments are allowed, so 10.1 passes
// while 1.2.3.4.5, 1.2. and an empty text fail.
bool Cipcalc::__IsValidDotted(const char* text, int nOctetLimit)
{
    if (text == NULL)
        return false;
    const size_t nLen = std::strlen(text);
    char szSeg[4];
    size_t nSegLen = 0;
    int nSegments = 0;
    // The terminating NUL is scanned too: it closes the last segment.
    for (size_t i = 0; i <= nLen; ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            if (nSegLen == 3)
                return false;
            szSeg[nSegLen++] = c;
            continue;
        }
        if (nSegLen == 0)
            return false;
        if (c != '.' && c != '\0')
            return false;
        szSeg[nSegLen] = '\0';
        if (std::atoi(szSeg) > nOctetLimit)
            return false;
        if (++nSegments > 4)
            return false;
        nSegLen = 0;
    }
    return true;
}

bool Cipcalc::isvalidip(const char* text)
{
    // An octet of 255 is allowed here (10.0.255.7 is a host address); network
    // and broadcast addresses are rejected by IPisValidToMask.
    if (!__IsValidDotted(text, 255))
        return false;
    const unsigned int v = iptolong(text);
    return v != 0 && v != 0xFFFFFFFFu && getipdigit(v, 1) != 0;
}

bool Cipcalc::isvalidSubnetMask(const char* text)
{
    if (!__IsValidDotted(text, 255))
        return false;
    const unsigned int v = iptolong(text);
    // These are the same checks as for an address; whether the one bits are contiguous is tested
    // only by isvalidmask.
    return v != 0 && v != 0xFFFFFFFFu && getipdigit(v, 1) != 0;
}

bool Cipcalc::isvalidGateway(const char* text)
{
    if (!__IsValidDotted(text, 255))
        return false;
    return iptolong(text) != 0xFFFFFFFFu;
}

unsigned int Cipcalc::getipdigit(unsigned int ip, int n)
{
    if (n < 1 || n > 4)
        return 0;
    return (ip >> (8 * (4 - n))) & 0xFF;
}

void Cipcalc::ip2dotted_decimal(unsigned int ip, int* out)
{
    out[0] = static_cast<int>((ip >> 24) & 0xFF);
    out[1] = static_cast<int>((ip >> 16) & 0xFF);
    out[2] = static_cast<int>((ip >> 8) & 0xFF);
    out[3] = static_cast<int>(ip & 0xFF);
}

unsigned int Cipcalc::dottted_decial2long(int* in)
{
    // Plain modular addition folds octets outside 0..255 back in.
    return (static_cast<uint32_t>(in[0]) << 24) + (static_cast<uint32_t>(in[1]) << 16) +
           (static_cast<uint32_t>(in[2]) << 8) + static_cast<uint32_t>(in[3]);
}

int Cipcalc::calcbits(unsigned int mask)
{
    return __builtin_popcount(mask);
}

void Cipcalc::getSubnetRange(unsigned int ip, int bits, int* first, int* last)
{
    getSubnetRange(ip, bits, first, last, GetFirstHostOffset());
}

void Cipcalc::getSubnetRange(unsigned int ip, int bits, int* first, int* last, int nFirstHostOffset)
{
    const unsigned int s = static_cast<unsigned int>(((32 - bits) % 32 + 32) % 32);
    const uint32_t nNetwork = (ip >> s) << s;
    const uint32_t nBroadcast = (((ip >> s) + 1u) << s) - 1u;
    ip2dotted_decimal(nNetwork, first);
    first[3] += nFirstHostOffset;
    ip2dotted_decimal(nBroadcast, last);
    last[3] -= 1;
}

unsigned int Cipcalc::getsubnetipEX(unsigned int ip, unsigned int mask)
{
    return ip & mask;
}

unsigned int Cipcalc::getcastipEX(unsigned int ip, unsigned int mask)
{
    const uint64_t nHostSpan = uint64_t(1) << (32 - calcbits(mask));
    return static_cast<uint32_t>(static_cast<uint64_t>(ip & mask) + nHostSpan - 1);
}

bool Cipcalc::IPisValidToMask(unsigned int ip, unsigned int mask)
{
    if (ip < 0x01000000u || ip > 0xFF000000u)
        return false;
    return ip != getsubnetipEX(ip, mask) && ip != getcastipEX(ip, mask);
}

bool Cipcalc::IsInSameSubnet(unsigned int a, unsigned int b, unsigned int mask)
{
    return ((a ^ b) & mask) == 0;
}

char Cipcalc::getipclass(unsigned int ip)
{
    if (ip < 0x80000000u)
        return 'A';
    if (ip < 0xC0000000u)
        return 'B';
    if ((ip >> 29) == 0x6)
        return 'C';
    if ((ip >> 28) == 0xE)
        return 'D';
    return 'E';
}

// Unsigned subtraction wraps when the mask is shorter than the class: class C with a /16 mask
// gives 16 - 24 = 0xFFFFFFF8, which getnets maps to all ones.
unsigned int Cipcalc::getsubnetbits(unsigned int ip, unsigned int mask)
{
    const unsigned int nBits = static_cast<unsigned int>(calcbits(mask));
    switch (getipclass(ip))
    {
    case 'A':
        return nBits - 8;
    case 'B':
        return nBits - 16;
    case 'C':
        return nBits - 24;
    default:
        return 0xFFFFFFFFu;
    }
}

unsigned int Cipcalc::getnets(unsigned int ip, unsigned int mask)
{
    const unsigned int nSubnetBits = getsubnetbits(ip, mask);
    if (nSubnetBits == 0)
        return 1;
    // Class D and E (and masks shorter than the class) have no subnet count;
    // give the all-ones value rather than shift by 32 or more.
    if (nSubnetBits >= 32)
        return 0xFFFFFFFFu;
    // Subnets of all zeros and all ones are not counted: class C with /26 has 2 subnet bits and 4
    // - 2 = 2 networks.
    return (1u << nSubnetBits) - 2u;
}

unsigned int Cipcalc::gethosts(unsigned int ip, unsigned int mask)
{
    const char cClass = getipclass(ip);
    if (cClass == 'D' || cClass == 'E')
        return 0xFFFFFFFFu;
    const uint64_t nSpan = uint64_t(1) << (32 - calcbits(mask));
    return static_cast<uint32_t>(nSpan - 2);
}

bool Cipcalc::isvalidmask(unsigned int ip, unsigned int mask)
{
    if (mask == 0 || mask == 0xFFFFFFFFu)
        return false;
    const int nBits = calcbits(mask);
    if (nBits > 30)
        return false;
    // One bits from the top, then only zero bits.
    int nBit = 31;
    while (nBit >= 0 && (mask >> nBit) & 1u)
        --nBit;
    while (nBit >= 0 && !((mask >> nBit) & 1u))
        --nBit;
    if (nBit >= 0)
        return false;
    switch (getipclass(ip))
    {
    case 'A':
        // One bit past the class boundary is refused because it would give getnets 2 - 2 = 0
        // subnets, so class A takes /8 or /10 and up.
        return nBits == 8 || nBits >= 10;
    case 'B':
        return nBits == 16 || nBits >= 18;
    case 'C':
        return nBits == 24 || nBits >= 26;
    default:
        return true;
    }
}

void Cipcalc::getbinipEX(const int* octets, char* out)
{
    size_t nPos = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            out[nPos++] = ' ';
        for (int b = 7; b >= 0; --b)
            out[nPos++] = ((octets[i] >> b) & 1) ? '1' : '0';
    }
    out[nPos] = '\0';
}

void Cipcalc::getbinipEX(unsigned int ip, char* out)
{
    int octets[4];
    ip2dotted_decimal(ip, octets);
    getbinipEX(octets, out);
}

// The digit 0 and any non-hex character both give 0.
int Cipcalc::CharToData(char c)
{
    if (c >= '1' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

void Cipcalc::StrToMac(const char* text, unsigned char* mac)
{
    if (text == NULL || mac == NULL)
        return;
    // Never read past the text's end: a short text reads as zero digits.
    const size_t nLen = strnlen(text, 17);
    for (size_t j = 0; j < 6; ++j)
    {
        // Digit pairs sit three characters apart, whatever the separator: 00:1A:2B:3C:4D:5E is 17
        // characters, the strnlen limit.
        const char cHigh = 3 * j < nLen ? text[3 * j] : '\0';
        const char cLow = 3 * j + 1 < nLen ? text[3 * j + 1] : '\0';
        mac[j] = static_cast<unsigned char>((CharToData(cHigh) & 15) * 16 + CharToData(cLow));
    }
}

bool Cipcalc::CmpMAC(unsigned char* a, unsigned char* b)
{
    return std::memcmp(a, b, 6) == 0;
}

} // namespace Client
} // namespace GenICam
