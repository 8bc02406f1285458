/*
 * Checks Cipcalc, the IPv4 helper: converting text to a number and back, validating text, subnet
 * ranges with a first-host offset, network and broadcast arithmetic, classful counts, and MAC text
 * parsing. Addresses are plain 32-bit values with the first octet in the high byte; Ip() builds
 * them and Text() prints them, so a failure shows dotted text. Most tests are tables run in a loop
 * that echoes the input on failure. One test changes the process-wide first-host offset and
 * restores it before it returns.
 */
#include "ipcalc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace GenICam::Client;

namespace {
// Ip(192, 168, 1, 10) gives 0xC0A8010A. An argument above 255 spills into the next octet.
unsigned int Ip(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

std::string Text(unsigned int ip)
{
    char sz[16];
    Cipcalc().longtoip(ip, sz);
    return sz;
}
} // namespace

// iptolong adds each segment at its octet position modulo 2^32, and a fifth segment lands back on
// the first octet. Out-of-range segments carry or vanish instead of failing: for example, 256 in
// the second place adds 1 to the first. An empty segment counts as 0 but keeps its place, and a
// four-digit segment gives 0 for the whole text.
TEST(Cipcalc, IptolongSumsSegments)
{
    struct
    {
        const char* text;
        unsigned int expected;
    } cases[] = {
        {"1.2.3", Ip(1, 2, 3, 0)},
        {"1.2.3.4.5", Ip(6, 2, 3, 4)},       // fifth segment wraps onto the first octet
        {"256.0.0.1", Ip(0, 0, 0, 1)},       // 256 << 24 overflows away
        {"1.256.0.0", Ip(2, 0, 0, 0)},       // carries into the next octet
        {"1234.1.1.1", 0},
        {"", 0},
        {"1..2", Ip(1, 0, 2, 0)},
        {".1.2.3", Ip(0, 1, 2, 3)},
        {"192.168.001.010", Ip(192, 168, 1, 10)},  // leading zeros are decimal
        {"10.0.255.7", Ip(10, 0, 255, 7)},
        {"1.2.3.4.", Ip(1, 2, 3, 4)},
    };
    Cipcalc calc;
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.expected), Text(calc.iptolong(c.text))) << '"' << c.text << '"';
    // A NULL text gives 0.
    EXPECT_EQ(0u, calc.iptolong(NULL));
}

// Text() followed by iptolong gives back each value, including 0 and all ones.
TEST(Cipcalc, LongtoipRoundTrips)
{
    Cipcalc calc;
    for (unsigned int ip : {0u, Ip(192, 168, 1, 10), Ip(255, 255, 255, 255), Ip(10, 0, 0, 1)})
        EXPECT_EQ(ip, calc.iptolong(Text(ip).c_str()));
    EXPECT_EQ("255.255.255.255", Text(0xFFFFFFFFu));
}

// isvalidip and isvalidSubnetMask agree on every row. isvalidGateway differs only in accepting a
// first octet of 0. All three accept one to four decimal segments of 0–255, leading zeros
// included. They reject empty segments, signs, spaces, a trailing dot, and 255.255.255.255.
TEST(Cipcalc, TextValidators)
{
    struct
    {
        const char* text;
        bool ip, mask, gateway;
    } cases[] = {
        {"192.168.1.254", true, true, true},
        // An octet of 255 is fine in a host address; IPisValidToMask rejects
        // the broadcast address where it matters.
        {"192.168.1.255", true, true, true},
        {"10.0.255.7", true, true, true},
        {"1.2.3.256", false, false, false},
        {"0.1.2.3", false, false, true},
        {"0.0.0.0", false, false, true},
        {"10", true, true, true},
        {"1.2.3.4.", false, false, false},
        {"1..2.3", false, false, false},
        {"1.2.3.4.5", false, false, false},
        {"01.002.3.4", true, true, true},
        {" 1.2.3.4", false, false, false},
        {"1.2.3.4 ", false, false, false},
        {"", false, false, false},
        {"1.2.3.-4", false, false, false},
        {"1.2.3.1234", false, false, false},
        {"255.255.255.0", true, true, true},
        {"255.255.255.255", false, false, false},
        {"255.0.255.0", true, true, true},
        {"0.255.255.0", false, false, true},
        {"255.255.255", true, true, true},
    };
    Cipcalc calc;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.ip, calc.isvalidip(c.text)) << "isvalidip \"" << c.text << '"';
        EXPECT_EQ(c.mask, calc.isvalidSubnetMask(c.text)) << "mask \"" << c.text << '"';
        EXPECT_EQ(c.gateway, calc.isvalidGateway(c.text)) << "gateway \"" << c.text << '"';
    }
    EXPECT_FALSE(calc.isvalidip(NULL));
    EXPECT_FALSE(calc.isvalidSubnetMask(NULL));
}

TEST(Cipcalc, SubnetRangeByProgram)
{
    struct
    {
        unsigned int ip;
        int bits;
        int offset;
        int first[4];
        int last[4];
        unsigned int firstValue;
    } cases[] = {
        {Ip(192, 168, 1, 77), 24, 11, {192, 168, 1, 11}, {192, 168, 1, 254}, Ip(192, 168, 1, 11)},
        {Ip(192, 168, 1, 77), 24, 1, {192, 168, 1, 1}, {192, 168, 1, 254}, Ip(192, 168, 1, 1)},
        {Ip(10, 0, 0, 50), 28, 11, {10, 0, 0, 59}, {10, 0, 0, 62}, Ip(10, 0, 0, 59)},
        {Ip(10, 0, 0, 50), 28, 1, {10, 0, 0, 49}, {10, 0, 0, 62}, Ip(10, 0, 0, 49)},
        {Ip(10, 0, 0, 250), 30, 11, {10, 0, 0, 259}, {10, 0, 0, 250}, Ip(10, 0, 1, 3)},
        {Ip(10, 0, 0, 5), 29, 11, {10, 0, 0, 11}, {10, 0, 0, 6}, Ip(10, 0, 0, 11)},
        {Ip(10, 0, 0, 5), 32, 1, {10, 0, 0, 6}, {10, 0, 0, 4}, Ip(10, 0, 0, 6)},
        {Ip(10, 0, 0, 5), 0, 1, {10, 0, 0, 6}, {10, 0, 0, 4}, Ip(10, 0, 0, 6)},
        {Ip(10, 0, 0, 0), 24, 1, {10, 0, 0, 1}, {10, 0, 0, 254}, Ip(10, 0, 0, 1)},
    };
    Cipcalc calc;
    for (const auto& c : cases)
    {
        int first[4], last[4];
        calc.getSubnetRange(c.ip, c.bits, first, last, c.offset);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.first[i], first[i]) << Text(c.ip) << "/" << c.bits << " first[" << i << "]";
            EXPECT_EQ(c.last[i], last[i]) << Text(c.ip) << "/" << c.bits << " last[" << i << "]";
        }
        // dottted_decial2long adds the shifted octets, so a first[3] of 259 carries into the third
        // octet and gives 10.0.1.3.
        EXPECT_EQ(Text(c.firstValue), Text(calc.dottted_decial2long(first)));
    }
}

// Without an offset argument, getSubnetRange uses the static first-host offset. That value is
// shared by every Cipcalc, so it is saved and put back.
TEST(Cipcalc, SubnetRangeWithoutOffsetUsesProgramSetting)
{
    Cipcalc calc;
    int first[4], last[4];
    const int nSaved = Cipcalc::GetFirstHostOffset();
    Cipcalc::SetFirstHostOffset(11);
    calc.getSubnetRange(Ip(192, 168, 1, 77), 24, first, last);
    EXPECT_EQ(11, first[3]);
    Cipcalc::SetFirstHostOffset(1);
    calc.getSubnetRange(Ip(192, 168, 1, 77), 24, first, last);
    EXPECT_EQ(1, first[3]);
    Cipcalc::SetFirstHostOffset(nSaved);
}

TEST(Cipcalc, OctetArraysFoldOutOfRangeValues)
{
    Cipcalc calc;
    int below[4] = {10, 0, 1, -1};
    EXPECT_EQ(Ip(10, 0, 0, 255), calc.dottted_decial2long(below));
    int octets[4];
    calc.ip2dotted_decimal(Ip(1, 2, 3, 4), octets);
    EXPECT_EQ(1, octets[0]);
    EXPECT_EQ(4, octets[3]);
    EXPECT_EQ(1u, calc.getipdigit(Ip(1, 2, 3, 4), 1));
    EXPECT_EQ(4u, calc.getipdigit(Ip(1, 2, 3, 4), 4));
    EXPECT_EQ(0u, calc.getipdigit(Ip(1, 2, 3, 4), 0));
    EXPECT_EQ(0u, calc.getipdigit(Ip(1, 2, 3, 4), 5));
}

// IPisValidToMask rejects the subnet's network and broadcast addresses and any first octet of 0 or
// 255. With mask 0, only the first-octet rule decides.
TEST(Cipcalc, NetworkAndBroadcast)
{
    struct
    {
        unsigned int ip, mask;
        bool valid;
    } cases[] = {
        {Ip(192, 168, 1, 0), Ip(255, 255, 255, 0), false},
        {Ip(192, 168, 1, 255), Ip(255, 255, 255, 0), false},
        {Ip(192, 168, 1, 1), Ip(255, 255, 255, 0), true},
        {Ip(10, 0, 255, 7), Ip(255, 255, 0, 0), true},
        {Ip(0, 255, 1, 1), Ip(255, 0, 0, 0), false},
        {Ip(0, 255, 1, 1), 0, false},
        {Ip(255, 0, 0, 1), 0, false},
        {Ip(255, 0, 0, 1), Ip(255, 255, 255, 0), false},
        {Ip(10, 0, 0, 1), 0, true},
        {Ip(255, 0, 0, 0), Ip(255, 255, 0, 0), false},  // the network address
    };
    Cipcalc calc;
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, calc.IPisValidToMask(c.ip, c.mask)) << Text(c.ip) << " " << Text(c.mask);

    // getcastipEX is ip | ~mask, so mask 0 gives all ones and a full mask gives the address
    // itself. getsubnetipEX is ip & mask.
    EXPECT_EQ(0xFFFFFFFFu, calc.getcastipEX(Ip(10, 1, 2, 3), 0));
    EXPECT_EQ(Ip(10, 1, 2, 3), calc.getcastipEX(Ip(10, 1, 2, 3), 0xFFFFFFFFu));
    EXPECT_EQ(Ip(10, 1, 2, 255), calc.getcastipEX(Ip(10, 1, 2, 3), Ip(255, 255, 255, 0)));
    EXPECT_EQ(Ip(10, 1, 2, 0), calc.getsubnetipEX(Ip(10, 1, 2, 3), Ip(255, 255, 255, 0)));
    EXPECT_TRUE(calc.IsInSameSubnet(Ip(10, 1, 2, 3), Ip(10, 1, 2, 200), Ip(255, 255, 255, 0)));
    EXPECT_FALSE(calc.IsInSameSubnet(Ip(10, 1, 2, 3), Ip(10, 1, 3, 3), Ip(255, 255, 255, 0)));
    // calcbits counts set bits without checking they are contiguous, so 0x80000001 gives 2.
    EXPECT_EQ(32, calc.calcbits(0xFFFFFFFFu));
    EXPECT_EQ(2, calc.calcbits(0x80000001u));
}

// Each class is checked at the first octet where it begins, with 127 as the last class A octet.
TEST(Cipcalc, ClassfulHelpers)
{
    Cipcalc calc;
    EXPECT_EQ('A', calc.getipclass(Ip(127, 0, 0, 1)));
    EXPECT_EQ('B', calc.getipclass(Ip(128, 0, 0, 1)));
    EXPECT_EQ('C', calc.getipclass(Ip(192, 0, 0, 1)));
    EXPECT_EQ('D', calc.getipclass(Ip(224, 0, 0, 1)));
    EXPECT_EQ('E', calc.getipclass(Ip(240, 0, 0, 1)));

    // Subnet bits are the mask bits past the class default: 10.x is class A with 8 default bits,
    // so /16 adds 8. Nets is 1 with no subnet bits and 2^8 - 2 = 254 with 8. Hosts for /24 is 2^8
    // - 2 = 254. Class D gives 0xFFFFFFFF for both bits and hosts.
    EXPECT_EQ(8u, calc.getsubnetbits(Ip(10, 0, 0, 1), Ip(255, 255, 0, 0)));
    EXPECT_EQ(0xFFFFFFFFu, calc.getsubnetbits(Ip(224, 0, 0, 1), Ip(255, 255, 0, 0)));
    EXPECT_EQ(1u, calc.getnets(Ip(192, 168, 0, 1), Ip(255, 255, 255, 0)));
    EXPECT_EQ(254u, calc.getnets(Ip(10, 0, 0, 1), Ip(255, 255, 0, 0)));
    EXPECT_EQ(254u, calc.gethosts(Ip(192, 168, 0, 1), Ip(255, 255, 255, 0)));
    EXPECT_EQ(0xFFFFFFFFu, calc.gethosts(Ip(224, 0, 0, 1), Ip(255, 255, 255, 0)));

    struct
    {
        unsigned int ip, mask;
        bool valid;
    } masks[] = {
        {Ip(10, 0, 0, 1), Ip(255, 0, 0, 0), true},
        {Ip(10, 0, 0, 1), Ip(255, 128, 0, 0), false},  // 9 bits: not for class A
        {Ip(10, 0, 0, 1), Ip(255, 192, 0, 0), true},
        {Ip(172, 16, 0, 1), Ip(255, 255, 128, 0), false},
        {Ip(192, 168, 1, 1), Ip(255, 255, 255, 192), true},
        {Ip(192, 168, 1, 1), Ip(255, 255, 255, 128), false},
        {Ip(192, 168, 1, 1), Ip(255, 255, 255, 254), false},  // 31 bits
        {Ip(192, 168, 1, 1), Ip(255, 0, 255, 0), false},      // not contiguous
        {Ip(192, 168, 1, 1), 0, false},
        {Ip(224, 0, 0, 1), Ip(255, 0, 0, 0), true},
    };
    // isvalidmask rejects a mask with exactly one bit past the class default, a 31-bit mask, a
    // mask that is not contiguous, and 0. The class default and two or more extra bits pass.
    for (const auto& m : masks)
        EXPECT_EQ(m.valid, calc.isvalidmask(m.ip, m.mask)) << Text(m.ip) << " " << Text(m.mask);

    // 36 bytes hold 32 digits, three spaces and the NUL.
    char szBin[36];
    calc.getbinipEX(Ip(192, 168, 1, 5), szBin);
    EXPECT_STREQ("11000000 10101000 00000001 00000101", szBin);
}

TEST(Cipcalc, IsIPValidRejectsZeroAndLinkLocal)
{
    EXPECT_FALSE(IsIPValid(0));
    EXPECT_FALSE(IsIPValid(Ip(169, 254, 0, 0)));
    EXPECT_FALSE(IsIPValid(Ip(169, 254, 255, 255)));
    EXPECT_TRUE(IsIPValid(Ip(169, 253, 255, 255)));
    EXPECT_TRUE(IsIPValid(Ip(169, 255, 0, 0)));
    EXPECT_TRUE(IsIPValid(Ip(10, 0, 255, 7)));
}

// StrToMac reads hex pairs at a fixed stride of three characters, so any separator works and case
// is ignored. A non-hex character counts as 0, so 0g and zz both give 0x00.
TEST(Cipcalc, MacTextToBytes)
{
    Cipcalc calc;
    unsigned char mac[6];
    calc.StrToMac("00-1a-2B-3c-4D-5e", mac);
    const unsigned char expected[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_TRUE(calc.CmpMAC(mac, const_cast<unsigned char*>(expected)));

    calc.StrToMac("0g:1A|zz/FF.ff+09", mac);
    const unsigned char odd[6] = {0x00, 0x1A, 0x00, 0xFF, 0xFF, 0x09};
    EXPECT_EQ(0, std::memcmp(mac, odd, 6));

    // A short text reads as zero digits instead of past its end.
    calc.StrToMac("AB-CD", mac);
    const unsigned char shortText[6] = {0xAB, 0xCD, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(mac, shortText, 6));

    unsigned char untouched[6] = {1, 2, 3, 4, 5, 6};
    // A NULL text leaves the output bytes as they were.
    calc.StrToMac(NULL, untouched);
    EXPECT_EQ(1, untouched[0]);
    // CharToData maps hex digits of either case and gives 0 for any other character.
    EXPECT_EQ(0, calc.CharToData('0'));
    EXPECT_EQ(15, calc.CharToData('f'));
    EXPECT_EQ(0, calc.CharToData('G'));
}
