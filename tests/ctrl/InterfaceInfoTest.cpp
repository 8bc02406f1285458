// Interface record built from a raw listing, and the object base.

#include "AppException.h"
#include "INICAdapter.h"
#include "InterfaceInfo.h"
#include "RyObjectBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using GenICam::Client::CAppException;
using GenICam::Client::CInterfaceInfo;
using GenICam::Client::NIC_INFO;

namespace {

// Builds a listing record from the given address lists and MAC, with fixed one-entry mask and
// gateway lists, so each test varies only the fields it checks.
NIC_INFO MakeNic(std::vector<unsigned int> ips, std::vector<std::string> ipTexts,
                 const unsigned char (&mac)[6], const std::string& macText,
                 const std::string& name = "eth0")
{
    NIC_INFO nic;
    nic.m_vecIP = ips;
    nic.m_vecStrIP = ipTexts;
    nic.m_vecSubnetMask = {0xFFFFFF00u};
    nic.m_vecStrSubnetMask = {"255.255.255.0"};
    nic.m_vecGateway = {0xC0A80101u};
    nic.m_vecStrGateway = {"192.168.1.1"};
    // The raw bytes and the MAC text are set separately and nothing ties them together, so a case
    // can change one without the other.
    std::memcpy(nic.m_szMAC, mac, 6);
    nic.m_strMAC = macText;
    nic.m_strDescription = name;
    nic.m_strName = name;
    return nic;
}

// Both describe the same six bytes, as upper-case hex pairs joined by hyphens. The text drives
// IsMyID and the display name, and the bytes drive GetHexMAC, GetInt64MAC and the interface
// comparison.
const unsigned char kMac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
const char kMacText[] = "00-11-22-AA-BB-CC";

NIC_INFO OneAddressNic()
{
    return MakeNic({0xC0A8010Au}, {"192.168.1.10"}, kMac, kMacText);
}

} // namespace

// The display name is the first address text followed by the MAC text in brackets. Later addresses
// are ignored, and an empty address list puts "IP Error" in the address's place.
TEST(InterfaceInfo, DisplayTextShowsFirstAddressOrIpErrorWithMac)
{
    CInterfaceInfo withIp(OneAddressNic());
    EXPECT_EQ("192.168.1.10[00-11-22-AA-BB-CC]", withIp.GetDisplayName());

    CInterfaceInfo twoIps(MakeNic({0x0A000001u, 0x0A000002u}, {"10.0.0.1", "10.0.0.2"}, kMac, kMacText));
    EXPECT_EQ("10.0.0.1[00-11-22-AA-BB-CC]", twoIps.GetDisplayName());

    CInterfaceInfo noIp(MakeNic({}, {}, kMac, kMacText));
    EXPECT_EQ("IP Error[00-11-22-AA-BB-CC]", noIp.GetDisplayName());
    // The count is 0 even though MakeNic always sets a one-entry mask list, so it does not come
    // from that list's size.
    EXPECT_EQ(0u, noIp.GetNumSubnets());
}

TEST(InterfaceInfo, RecordCarriesEveryFieldOfTheListing)
{
    CInterfaceInfo info(OneAddressNic());
    EXPECT_EQ(0xC0A8010Au, info.GetIntIP(0));
    EXPECT_EQ("192.168.1.10", info.GetStrIP(0));
    EXPECT_EQ(0xFFFFFF00u, info.GetIntSubnetMask(0));
    EXPECT_EQ("255.255.255.0", info.GetStrSubnetMask(0));
    EXPECT_EQ(0xC0A80101u, info.GetIntGateway(0));
    EXPECT_EQ("192.168.1.1", info.GetStrGateway(0));
    EXPECT_EQ(kMacText, info.GetStrMAC());
    EXPECT_EQ("eth0", info.GetStrDescription());
    EXPECT_EQ(1u, info.GetNumSubnets());
    EXPECT_EQ(1u, info.GetNumGateways());
    unsigned char mac[6] = {0};
    info.GetHexMAC(mac);
    EXPECT_EQ(0, std::memcmp(mac, kMac, 6));
    // The six bytes are packed big-endian into the low 48 bits: 00 11 22 AA BB CC becomes
    // 0x001122AABBCC.
    EXPECT_EQ(0x001122AABBCCull, info.GetInt64MAC());

    // The identity is the MAC text, compared exactly.
    EXPECT_TRUE(info.IsMyID(kMacText));
    // The match is exact and case-sensitive: lower-case hex fails, and so does a string one
    // character short.
    EXPECT_FALSE(info.IsMyID("00-11-22-aa-bb-cc"));
    EXPECT_FALSE(info.IsMyID("00-11-22-AA-BB-C"));
}

TEST(InterfaceInfo, EqualityComparesMacAndAddressListsOnly)
{
    const unsigned char otherMac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCD};
    struct Case
    {
        const char* what;
        std::function<void(NIC_INFO&)> change;
        bool equal;
        bool sameInterface;
    };
    // Each case changes one field of a fresh record. Names and address texts affect neither check.
    // Any change to an integer address, mask or gateway, or an empty address list, breaks equality
    // but not identity. Only the raw MAC bytes break both, even though m_strMAC is left as it was.
    const Case cases[] = {
        {"other interface name", [](NIC_INFO& n) { n.m_strDescription = n.m_strName = "eth7"; }, true, true},
        {"other address texts", [](NIC_INFO& n) { n.m_vecStrIP = {"x"}; }, true, true},
        {"other address", [](NIC_INFO& n) { n.m_vecIP = {0xC0A8010Bu}; }, false, true},
        {"other mask", [](NIC_INFO& n) { n.m_vecSubnetMask = {0xFFFF0000u}; }, false, true},
        {"other gateway", [](NIC_INFO& n) { n.m_vecGateway = {0}; }, false, true},
        {"no address", [](NIC_INFO& n) { n.m_vecIP.clear(); }, false, true},
        {"other MAC", [&](NIC_INFO& n) { std::memcpy(n.m_szMAC, otherMac, 6); }, false, false},
    };
    CInterfaceInfo base(OneAddressNic());
    for (const Case& c : cases)
    {
        NIC_INFO nic = OneAddressNic();
        c.change(nic);
        CInterfaceInfo other(nic);
        // Both operand orders are checked so that a one-sided operator== shows up.
        EXPECT_EQ(c.equal, base == other) << c.what;
        EXPECT_EQ(c.equal, other == base) << c.what;
        EXPECT_EQ(c.sameInterface, base.IsSameInterface(other)) << c.what;
    }

    // Order of the addresses counts.
    CInterfaceInfo ab(MakeNic({1, 2}, {"0.0.0.1", "0.0.0.2"}, kMac, kMacText));
    // The same two addresses in reverse order: the lists are compared element by element, so
    // equality fails while the MAC still matches.
    CInterfaceInfo ba(MakeNic({2, 1}, {"0.0.0.2", "0.0.0.1"}, kMac, kMacText));
    EXPECT_FALSE(ab == ba);
    EXPECT_TRUE(ab.IsSameInterface(ba));
}

TEST(InterfaceInfo, AssignmentTakesOverEveryField)
{
    CInterfaceInfo target(OneAddressNic());
    NIC_INFO changed = MakeNic({0x0A000005u}, {"10.0.0.5"}, kMac, kMacText, "eth9");
    changed.m_vecGateway = {0};
    changed.m_vecStrGateway = {"0.0.0.0"};
    CInterfaceInfo source(changed);
    // Assignment must replace every field, including the gateway text, the description and the
    // display name built from the new address.
    target = source;
    EXPECT_TRUE(target == source);
    EXPECT_EQ("10.0.0.5[00-11-22-AA-BB-CC]", target.GetDisplayName());
    EXPECT_EQ("10.0.0.5", target.GetStrIP(0));
    EXPECT_EQ("0.0.0.0", target.GetStrGateway(0));
    EXPECT_EQ("eth9", target.GetStrDescription());
    // Self-assignment must leave the record exactly as it was.
    target = target;
    EXPECT_EQ("eth9", target.GetStrDescription());

    CInterfaceInfo copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(source.GetDisplayName(), copy.GetDisplayName());
}

TEST(InterfaceInfo, IndexErrorsCarryGetterLineAndCode)
{
    struct Case
    {
        std::function<void(CInterfaceInfo&)> call;
        const char* message;
        int code;
    };
    // One address, one mask, one gateway: index 0 is the last valid one.
    const Case cases[] = {
        {[](CInterfaceInfo& i) { i.GetIntIP(1); }, "{-1009}{GetIntIP:line[315]}{Index : 1 Invalid  when GetIntIP}", -1009},
        {[](CInterfaceInfo& i) { i.GetStrIP(2); }, "{-1001}{GetStrIP:line[340]}{Index : 2 Invalid  when GetStrIP}", -1001},
        {[](CInterfaceInfo& i) { i.GetIntSubnetMask(1); }, "{-1001}{GetIntSubnetMask:line[365]}{Index : 1 Invalid  when GetIntSubnetMask}", -1001},
        {[](CInterfaceInfo& i) { i.GetStrSubnetMask(5); }, "{-1001}{GetStrSubnetMask:line[390]}{Index : 5 Invalid  when GetStrSubnetMask}", -1001},
        {[](CInterfaceInfo& i) { i.GetIntGateway(1); }, "{-1001}{GetIntGateway:line[415]}{Index : 1 Invalid  when GetIntGateway}", -1001},
        {[](CInterfaceInfo& i) { i.GetStrGateway(1); }, "{-1001}{GetStrGateway:line[440]}{Index : 1 Invalid  when GetStrGateway}", -1001},
    };
    // Each getter throws CAppException for an index at or past its list's size. The message holds
    // the code, the getter's name and source line, and the bad index. GetIntIP reports -1009,
    // while the other five report -1001.
    CInterfaceInfo info(OneAddressNic());
    for (const Case& c : cases)
    {
        try
        {
            c.call(info);
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (CAppException& e)
        {
            EXPECT_EQ(c.code, e.GetErrorCode()) << c.message;
            EXPECT_STREQ(c.message, e.what());
        }
    }

    // With an empty address list even index 0 is out of range, and the message reports index 0.
    CInterfaceInfo noIp(MakeNic({}, {}, kMac, kMacText));
    try
    {
        noIp.GetIntIP(0);
        ADD_FAILURE() << "GetIntIP(0) without an address";
    }
    catch (CAppException& e)
    {
        EXPECT_EQ(-1009, e.GetErrorCode());
        EXPECT_STREQ("{-1009}{GetIntIP:line[315]}{Index : 0 Invalid  when GetIntIP}", e.what());
    }
}

TEST(InterfaceInfo, GetInfoAnswersIdNameAndTransportType)
{
    CInterfaceInfo info(OneAddressNic());
    struct Case
    {
        int id;
        std::string text;
    };
    // Id 0 gives the MAC text, 1 the display name and 2 the fixed text "GEV", all as type 1.
    const Case cases[] = {{0, kMacText}, {1, "192.168.1.10[00-11-22-AA-BB-CC]"}, {2, "GEV"}};
    for (const Case& c : cases)
    {
        int type = 0;
        size_t size = 0;
        // A null buffer is a size query: size comes back as the text length plus one, e.g. 18 for
        // the 17-character MAC text.
        info.GetInfo(c.id, &type, nullptr, &size);
        EXPECT_EQ(1, type) << c.id;
        EXPECT_EQ(c.text.size() + 1, size) << c.id;

        char buffer[64];
        // Filling the buffer with 'x' first means EXPECT_STREQ passes only if GetInfo writes the
        // terminator itself.
        std::memset(buffer, 'x', sizeof(buffer));
        size = sizeof(buffer);
        info.GetInfo(c.id, &type, buffer, &size);
        EXPECT_STREQ(c.text.c_str(), buffer) << c.id;
    }

    try
    {
        int type = 0;
        size_t size = 0;
        // Ids past 2 throw -1003, and the message names the id.
        info.GetInfo(3, &type, nullptr, &size);
        ADD_FAILURE() << "GetInfo(3) answered";
    }
    catch (CAppException& e)
    {
        EXPECT_EQ(-1003, e.GetErrorCode());
        EXPECT_STREQ("{-1003}{GetInfo:line[255]}{Information 3 not implemented}", e.what());
    }
}

namespace {

// Derived records its destruction through the pointer, so the test can see that a delete through
// CRyObjectBase* reaches the derived destructor.
class Derived : public CRyObjectBase
{
public:
    explicit Derived(bool* destroyed) : m_destroyed(destroyed) {}
    ~Derived() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

} // namespace

TEST(RyObjectBase, FlagStartsFalseAndDerivedObjectsDieThroughTheBase)
{
    bool destroyed = false;
    CRyObjectBase* object = new Derived(&destroyed);
    // A new object starts with the flag false. SetSameIPFlag sets it and GetSameFlag reads it
    // back.
    EXPECT_FALSE(object->GetSameFlag());
    object->SetSameIPFlag(true);
    EXPECT_TRUE(object->GetSameFlag());
    object->SetSameIPFlag(false);
    EXPECT_FALSE(object->GetSameFlag());
    // dynamic_cast through a base pointer requires CRyObjectBase to be polymorphic, and here it
    // must find the Derived object.
    EXPECT_NE(nullptr, dynamic_cast<const Derived*>(static_cast<const CRyObjectBase*>(object)));
    delete object;
    // Deleting through the base reached ~Derived, which requires a virtual destructor in
    // CRyObjectBase.
    EXPECT_TRUE(destroyed);
}
