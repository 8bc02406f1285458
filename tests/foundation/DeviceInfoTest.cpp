/*
 * Checks how CDeviceInfo decodes a GVCP discovery acknowledge, and checks the Gvcp helpers that
 * accept such an answer and build the command header. AckBuilder fills a zeroed 256-byte image,
 * high byte first, at fixed offsets. Ack() copies that image into an RY_DISCOVERY_ACK, and each
 * test reads the fields back through the CDeviceInfo getters. Several text fields are filled to
 * their full width with no NUL, so a decoder that read past a field would pick up the next one.
 * Other tests cover equality, sorting by MAC text, the GetInfo ids and their error.
 */
#include "AppException.h"
#include "DeviceInfo.h"
#include "GvcpProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace GenICam::Client;

namespace {
// Builds a discovery acknowledge by hand. The offsets are written out from
// the protocol's DISCOVERY_ACK table on purpose, independent of the core's
// own constants, so that a wrong offset there shows here.
class AckBuilder
{
public:
    // Starts from an acknowledge whose fields are all zero except two: the answer code at bytes
    // 2–3 and the length at bytes 4–5. 248 is the 256-byte image less its 8-byte header, which
    // ends with the request id at bytes 6–7.
    AckBuilder()
    {
        std::memset(m_bytes, 0, sizeof(m_bytes));
        Put16(2, 0x0003);
        Put16(4, 248);
    }
    // Writes v high byte first and drops bits above 16. The caller must keep off + 1 below 256.
    AckBuilder& Put16(size_t off, unsigned v)
    {
        m_bytes[off] = static_cast<unsigned char>(v >> 8);
        m_bytes[off + 1] = static_cast<unsigned char>(v);
        return *this;
    }
    // Same byte order for 32 bits, so v = 0xC0A8010A lands as C0 A8 01 0A at off..off+3.
    AckBuilder& Put32(size_t off, unsigned v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[off + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
        return *this;
    }
    // Raw copy with no terminator added, so a text as long as its field fills it with no NUL. off
    // + n must not pass 256.
    AckBuilder& Bytes(size_t off, const void* p, size_t n)
    {
        std::memcpy(m_bytes + off, p, n);
        return *this;
    }
    AckBuilder& Text(size_t off, const std::string& s) { return Bytes(off, s.data(), s.size()); }
    // The helpers use fixed offsets: MAC at 18, IP at 44, and the model name at 112, which runs 32
    // bytes up to the version at 144.
    AckBuilder& Mac(const unsigned char (&mac)[6]) { return Bytes(18, mac, 6); }
    AckBuilder& Model(const std::string& s) { return Text(112, s); }
    AckBuilder& Ip(unsigned v) { return Put32(44, v); }

    // Copies sizeof(RY_DISCOVERY_ACK) bytes, so that struct must not be larger than the 256-byte
    // image. The image stays as it is and can be changed and copied again.
    RY_DISCOVERY_ACK Ack() const
    {
        RY_DISCOVERY_ACK ack;
        std::memcpy(&ack, m_bytes, sizeof(ack));
        return ack;
    }
    const unsigned char* Raw() const { return m_bytes; }

private:
    unsigned char m_bytes[256];
};

const unsigned char kMac[6] = {0x02, 0x00, 0x00, 0xAA, 0xBB, 0xCC};
} // namespace

// Every field is set, and model, manufacturer, serial and user name each fill their field exactly.
// Each text must come out whole and stop at its field end.
TEST(DeviceInfo, DecodesEveryFieldFromItsOffset)
{
    const std::string strModel32 = "M0123456789abcdefghijklmnopqrstu";      // 32, no NUL
    const std::string strMfr32 = "Manufacturer-Name-Fills-32-Bytes";
    const std::string strVersion = "v2.7.1";
    const std::string strSerial16 = "SN12345678901234";                    // 16, no NUL
    const std::string strUser16 = "UserDefinedName!";                      // 16, no NUL
    ASSERT_EQ(32u, strModel32.size());
    ASSERT_EQ(32u, strMfr32.size());
    ASSERT_EQ(16u, strSerial16.size());
    ASSERT_EQ(16u, strUser16.size());
    // 48 bytes with no zero byte, so the manufacturer-specific text runs to the end of its field.
    // Its first byte, 6, is also what GetRestartAndresetFeature reports.
    unsigned char mfrInfo[48];
    std::memset(mfrInfo, 'i', sizeof(mfrInfo));
    mfrInfo[0] = 0x06;

    AckBuilder b;
    // Offset 6 holds the request id, 8 the spec major version (2) and 10 the minor version (1).
    b.Put16(0, 0x8001)  // status: not examined
        .Put16(6, 0x1234)
        .Put16(8, 0x0002)
        .Put16(10, 0x0001)
        .Put32(12, 0x80000001)
        .Mac(kMac)
        .Put32(24, 0x80000007)
        .Put32(28, 0x00000005)
        .Ip(0xC0A8010A)                 // 192.168.1.10
        .Put32(60, 0xFFFFFF00)
        .Put32(76, 0xC0A80101)
        .Text(80, strMfr32)
        .Model(strModel32)
        .Text(144, strVersion)
        .Bytes(176, mfrInfo, sizeof(mfrInfo))
        .Text(224, strSerial16)
        .Text(240, strUser16);
    CDeviceInfo info(b.Ack());

    EXPECT_EQ(2, info.GetSpecVersionMajor());
    EXPECT_EQ(1, info.GetSpecVersionMinor());
    EXPECT_EQ(0x80000001u, info.GetDevMode());
    EXPECT_EQ("02-00-00-AA-BB-CC", info.GetStrMAC());
    EXPECT_EQ(0x80000007u, info.GetIPConfigOptions());
    EXPECT_EQ(5u, info.GetIPConfigCurrent());
    EXPECT_EQ(0xC0A8010Au, info.GetIntIP());
    EXPECT_EQ("192.168.1.10", info.GetStrIP());
    EXPECT_EQ(0xFFFFFF00u, info.GetIntSubnetMask());
    EXPECT_EQ("255.255.255.0", info.GetStrSubnetMask());
    EXPECT_EQ(0xC0A80101u, info.GetIntGateway());
    EXPECT_EQ("192.168.1.1", info.GetStrGateway());
    EXPECT_EQ(strMfr32, info.GetManufacturerName());
    EXPECT_EQ(strModel32, info.GetModelName());  // full width, nothing of the next field
    EXPECT_EQ(strVersion, info.GetDeviceVersion());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mfrInfo), 48), info.GetManufacturerSpecificInfo());
    EXPECT_EQ(strSerial16, info.GetSN());
    EXPECT_EQ(strUser16, info.GetUserDefinedName());
    EXPECT_EQ(6, info.GetRestartAndresetFeature());
    EXPECT_EQ(0, info.GetAccessStatus());
    // The ID is the model followed by the MAC text in parentheses. The display name puts the IP
    // before a bracketed MAC. Both carry the full 32-character model.
    EXPECT_EQ(strModel32 + "(02-00-00-AA-BB-CC)", info.GetID());
    EXPECT_EQ(strModel32 + "(192.168.1.10[02-00-00-AA-BB-CC])", info.GetDisplayName());

    unsigned char mac[6];
    info.GetHexMAC(mac);
    EXPECT_EQ(0, std::memcmp(mac, kMac, 6));
    // The 64-bit MAC takes the six bytes in wire order with the first byte highest: 02 00 00 AA BB
    // CC gives 0x020000AABBCC.
    EXPECT_EQ(0x020000AABBCCull, info.GetInt64MAC());
}

// The 14 bytes at the model field are ABC, a NUL, two high bytes and more text. Only ABC may show
// in the model, the ID and the display name.
TEST(DeviceInfo, TextStopsAtFirstNulAndDropsTrailingBytes)
{
    AckBuilder b;
    b.Mac(kMac).Ip(0xC0A8010A).Bytes(112, "ABC\0\xff\xfegarbage", 14);
    CDeviceInfo info(b.Ack());
    EXPECT_EQ("ABC", info.GetModelName());
    EXPECT_EQ("02-00-00-AA-BB-CC", info.GetStrMAC());
    EXPECT_EQ("ABC(02-00-00-AA-BB-CC)", info.GetID());
    EXPECT_EQ("ABC(192.168.1.10[02-00-00-AA-BB-CC])", info.GetDisplayName());
    // Zero feature byte: no capability and an empty text.
    EXPECT_EQ(0, info.GetRestartAndresetFeature());
    EXPECT_EQ("", info.GetManufacturerSpecificInfo());
}

TEST(DeviceInfo, CameraTextWithFormatCharactersIsData)
{
    AckBuilder b;
    // The ID must hold these printf conversions literally. If they were expanded as a format, the
    // expected text would not match.
    b.Mac(kMac).Model("%s%n%x%%");
    CDeviceInfo info(b.Ack());
    EXPECT_EQ("%s%n%x%%(02-00-00-AA-BB-CC)", info.GetID());
}

// Serial, version, device mode at offset 12 and manufacturer name may all differ between equal
// infos. Access status, IP, mask, gateway, both IP config words, user name and model each make two
// infos unequal.
TEST(DeviceInfo, EqualityIgnoresSerialButNotAccessStatusOrAddress)
{
    AckBuilder base;
    base.Mac(kMac).Model("CAM").Ip(0x0A000001).Text(224, "SN-A");
    CDeviceInfo a(base.Ack());

    // Copying the builder copies its whole array, so each variant differs from base only in the
    // fields it rewrites.
    AckBuilder otherSerial = base;
    otherSerial.Text(224, "SN-B").Text(144, "9.9").Put32(12, 7).Text(80, "Other");
    EXPECT_TRUE(a == CDeviceInfo(otherSerial.Ack()));

    CDeviceInfo b(base.Ack());
    b.SetAccessStatus(1);
    EXPECT_FALSE(a == b);

    const struct
    {
        size_t offset;
        unsigned value;
    } changes[] = {{44, 0x0A000002}, {60, 0xFFFF0000}, {76, 0x0A0000FE}, {24, 1}, {28, 4}};
    for (const auto& c : changes)
    {
        AckBuilder changed = base;
        changed.Put32(c.offset, c.value);
        EXPECT_FALSE(a == CDeviceInfo(changed.Ack())) << "offset " << c.offset;
    }
    AckBuilder otherName = base;
    otherName.Text(240, "line-3");
    EXPECT_FALSE(a == CDeviceInfo(otherName.Ack()));

    // Same MAC, different model: different cameras.
    AckBuilder otherModel = base;
    otherModel.Model("CAX");
    CDeviceInfo c(otherModel.Ack());
    EXPECT_NE(a.GetID(), c.GetID());
    EXPECT_FALSE(a == c);
    // IsMyMAC compares only the MAC text, so it still matches a camera that == treats as
    // different.
    EXPECT_TRUE(a.IsMyMAC(c.GetStrMAC()));

    CDeviceInfo copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_EQ(a.GetDisplayName(), copy.GetDisplayName());
}

// DeviceInfoPtrOps orders by MAC text. Entries inserted as 0A, 02, 01 must come out as 01, 02, 0A.
TEST(DeviceInfo, SortsByMacText)
{
    std::vector<boost::shared_ptr<CDeviceInfo> > list;
    for (unsigned char last : {0x0A, 0x02, 0x01})
    {
        const unsigned char mac[6] = {0x02, 0, 0, 0, 0, last};
        AckBuilder b;
        b.Mac(mac);
        list.push_back(boost::shared_ptr<CDeviceInfo>(new CDeviceInfo(b.Ack())));
    }
    std::sort(list.begin(), list.end(), DeviceInfoPtrOps());
    EXPECT_EQ("02-00-00-00-00-01", list[0]->GetStrMAC());
    EXPECT_EQ("02-00-00-00-00-02", list[1]->GetStrMAC());
    EXPECT_EQ("02-00-00-00-00-0A", list[2]->GetStrMAC());
}

// GetInfo ids 0, 1, 2 and 4 copy the ID, manufacturer, model and display name as NUL-terminated
// text of type 1. Id 5 gives the access status as type 5.
TEST(DeviceInfo, GetInfoNumbers)
{
    AckBuilder b;
    b.Mac(kMac).Model("ABC").Ip(0xC0A8010A).Text(80, "Maker");
    CDeviceInfo info(b.Ack());
    info.SetAccessStatus(2);

    const struct
    {
        int id;
        std::string text;
    } texts[] = {{0, "ABC(02-00-00-AA-BB-CC)"},
                 {1, "Maker"},
                 {2, "ABC"},
                 {4, "ABC(192.168.1.10[02-00-00-AA-BB-CC])"}};
    for (const auto& t : texts)
    {
        char sz[64];
        size_t nSize = sizeof(sz);
        int nType = 0;
        info.GetInfo(t.id, &nType, sz, &nSize);
        EXPECT_EQ(1, nType);
        EXPECT_EQ(t.text, sz);
        // nSize comes back as the text length plus the NUL, so ABC gives 4.
        EXPECT_EQ(t.text.size() + 1, nSize);
    }
    int nStatus = 0;
    size_t nSize = sizeof(nStatus);
    int nType = 0;
    info.GetInfo(5, &nType, &nStatus, &nSize);
    EXPECT_EQ(5, nType);
    EXPECT_EQ(2, nStatus);

    // Ids 3 and 6 and a negative id each throw CAppException -1003, whose text names the id.
    for (int id : {3, 6, -1})
    {
        try
        {
            info.GetInfo(id, &nType, &nStatus, &nSize);
            ADD_FAILURE() << id;
        }
        catch (CAppException& e)
        {
            EXPECT_EQ(-1003, e.GetErrorCode());
            EXPECT_EQ("{-1003}{GetInfo:line[425]}{INFO ID " + std::to_string(id) + " is out of range}",
                      std::string(e.what()));
        }
    }
}

// IsDiscoveryAckFor needs all three of: a length of exactly 256, answer code 3 at bytes 2–3, and
// the given request id at bytes 6–7. Because the buffer is filled with 0xEE past byte 256, only
// the length can make 257 fail.
TEST(DiscoveryAck, OnlyExactSizeMatchingAnswerAndIdIsAccepted)
{
    AckBuilder b;
    b.Put16(6, 0x4321);
    unsigned char buf[300];
    std::memset(buf, 0xEE, sizeof(buf));
    std::memcpy(buf, b.Raw(), 256);

    EXPECT_TRUE(Gvcp::IsDiscoveryAckFor(buf, 256, 0x4321));
    EXPECT_FALSE(Gvcp::IsDiscoveryAckFor(buf, 255, 0x4321));
    EXPECT_FALSE(Gvcp::IsDiscoveryAckFor(buf, 257, 0x4321));
    EXPECT_FALSE(Gvcp::IsDiscoveryAckFor(buf, 0, 0x4321));
    EXPECT_FALSE(Gvcp::IsDiscoveryAckFor(buf, 256, 0x4320));
    buf[3] = 0x05;  // answer 0x0005
    EXPECT_FALSE(Gvcp::IsDiscoveryAckFor(buf, 256, 0x4321));
    buf[3] = 0x03;
    buf[0] = 0x80;  // non-zero status is still an acknowledge
    EXPECT_TRUE(Gvcp::IsDiscoveryAckFor(buf, 256, 0x4321));
}

// Length 0 fills bytes 4–5 with 00 00, and request id 0xBEEF lands as BE EF at bytes 6–7, high
// byte first.
TEST(DiscoveryAck, CommandHeaderIsBigEndian)
{
    unsigned char cmd[8];
    Gvcp::PutCmdHeader(cmd, Gvcp::kDiscoveryFlags, Gvcp::kCmdDiscovery, 0, 0xBEEF);
    const unsigned char expected[8] = {0x42, 0x11, 0x00, 0x02, 0x00, 0x00, 0xBE, 0xEF};
    EXPECT_EQ(0, std::memcmp(cmd, expected, 8));
}
