// Network interface enumeration inside a lab host namespace: the adapter sees
// exactly the lab's interfaces and that namespace's routing table.

#include "INICAdapter.h"
#include "InstanceFactory.h"

#include "Lab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using GenICam::Client::CInstanceFactory;
using GenICam::Client::INICAdapter;
using GenICam::Client::NIC_INFO;
using kestrel::lab::Lab;

namespace {

// HostScope lives until the return, so creating the adapter and enumerating both happen inside the
// lab host's namespace.
std::vector<NIC_INFO> ListInterfaces(Lab& lab)
{
    Lab::HostScope scope(lab);
    INICAdapter* adapter = CInstanceFactory::CreateNICAdapterIntstance();
    std::vector<NIC_INFO> list;
    // GetInterfaceList appends to the vector it is given, so starting from an empty one yields
    // only this namespace's records.
    adapter->GetInterfaceList(list);
    CInstanceFactory::DestoryNICAdapterIntstance(adapter);
    return list;
}

std::vector<std::string> Names(const std::vector<NIC_INFO>& list)
{
    std::vector<std::string> names;
    for (const NIC_INFO& nic : list)
        names.push_back(nic.m_strName);
    return names;
}

// Returns the first record with that name, or null if none matches; the pointer is valid only
// while the list is unchanged.
const NIC_INFO* Find(const std::vector<NIC_INFO>& list, const std::string& name)
{
    for (const NIC_INFO& nic : list)
        if (nic.m_strName == name)
            return &nic;
    return nullptr;
}

// Formats the raw bytes like the adapter's MAC text, upper-case hex joined by hyphens, so both MAC
// fields can be checked against each other. Eighteen bytes hold the 17 characters plus the
// terminator.
std::string MacText(const unsigned char* mac)
{
    char text[18];
    std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

struct Expected
{
    const char* name;
    const char* cidr;
    const char* mac;
    unsigned int ip;
    const char* ipText;
    unsigned int mask;
    const char* maskText;
};

// Creation order; the kernel lists interfaces in that order after lo.
const Expected kInterfaces[] = {
    {"eth1", "192.168.11.5/24", "02:00:00:00:11:01", 0xC0A80B05u, "192.168.11.5", 0xFFFFFF00u, "255.255.255.0"},
    {"eth10", "10.10.0.5/16", "02:00:00:00:10:01", 0x0A0A0005u, "10.10.0.5", 0xFFFF0000u, "255.255.0.0"},
    {"wlo1", "172.16.3.4/20", "02:00:00:00:03:01", 0xAC100304u, "172.16.3.4", 0xFFFFF000u, "255.255.240.0"},
    {"lo7", "192.168.77.2/24", "02:00:00:00:77:02", 0xC0A84D02u, "192.168.77.2", 0xFFFFFF00u, "255.255.255.0"},
};

// Each interface gets a fresh segment of its own, so no two share a link.
void AddInterfaces(Lab& lab)
{
    for (const Expected& e : kInterfaces)
        lab.AddHostInterface(lab.AddSegment(), e.name, e.cidr, e.mac);
}

} // namespace

TEST(NICAdapterLab, ListsEveryIPv4InterfaceWithItsFieldsLastFirst)
{
    Lab lab;
    AddInterfaces(lab);
    // Up, but without an IPv4 address: the kernel does not list it.
    lab.AddHostInterface(lab.AddSegment(), "noaddr0", "", "02:00:00:00:00:09");

    std::vector<NIC_INFO> list = ListInterfaces(lab);

    // The loopback is skipped by its flag; names merely containing "lo" are
    // ordinary interfaces.
    EXPECT_EQ((std::vector<std::string>{"lo7", "wlo1", "eth10", "eth1"}), Names(list));

    for (const Expected& e : kInterfaces)
    {
        SCOPED_TRACE(e.name);
        const NIC_INFO* nic = Find(list, e.name);
        ASSERT_NE(nullptr, nic);
        EXPECT_EQ(e.name, nic->m_strDescription);
        ASSERT_EQ(1u, nic->m_vecIP.size());
        EXPECT_EQ(e.ip, nic->m_vecIP[0]);
        ASSERT_EQ(1u, nic->m_vecStrIP.size());
        EXPECT_EQ(e.ipText, nic->m_vecStrIP[0]);
        ASSERT_EQ(1u, nic->m_vecSubnetMask.size());
        EXPECT_EQ(e.mask, nic->m_vecSubnetMask[0]);
        ASSERT_EQ(1u, nic->m_vecStrSubnetMask.size());
        EXPECT_EQ(e.maskText, nic->m_vecStrSubnetMask[0]);
        EXPECT_EQ(lab.HostMac(e.name), nic->m_strMAC);
        // MacText rebuilds the text from m_szMAC, so this confirms the raw bytes and the text
        // agree.
        EXPECT_EQ(nic->m_strMAC, MacText(nic->m_szMAC));
        ASSERT_EQ(1u, nic->m_vecGateway.size());
        EXPECT_EQ(0u, nic->m_vecGateway[0]);
        ASSERT_EQ(1u, nic->m_vecStrGateway.size());
        EXPECT_EQ("0.0.0.0", nic->m_vecStrGateway[0]);
    }

    // Records are appended to what the caller's list already holds.
    {
        Lab::HostScope scope(lab);
        INICAdapter* adapter = CInstanceFactory::CreateNICAdapterIntstance();
        // The list starts with one record. Two calls then add two full sets after it, nine records
        // in all, so nothing is cleared or deduplicated.
        std::vector<NIC_INFO> twice(1);
        twice[0].m_strName = "kept";
        adapter->GetInterfaceList(twice);
        adapter->GetInterfaceList(twice);
        CInstanceFactory::DestoryNICAdapterIntstance(adapter);
        EXPECT_EQ((std::vector<std::string>{"kept", "lo7", "wlo1", "eth10", "eth1", "lo7", "wlo1",
                                            "eth10", "eth1"}),
                  Names(twice));
    }
}

TEST(NICAdapterLab, GatewayComesOnlyFromTheInterfacesOwnDefaultRoute)
{
    Lab lab;
    AddInterfaces(lab);

    struct Case
    {
        const char* what;
        std::vector<std::vector<std::string>> routes;  // "ip route add" arguments
        unsigned int eth1;
        const char* eth1Text;
        unsigned int eth10;
        const char* eth10Text;
    };
    const Case cases[] = {
        {"no route through a gateway", {}, 0, "0.0.0.0", 0, "0.0.0.0"},
        {"default via eth1 only: eth10 does not take it",
         {{"default", "via", "192.168.11.1", "dev", "eth1"}},
         0xC0A80B01u, "192.168.11.1", 0, "0.0.0.0"},
        {"default via eth10 only: eth1 does not take it",
         {{"default", "via", "10.10.200.1", "dev", "eth10"}},
         0, "0.0.0.0", 0x0A0AC801u, "10.10.200.1"},
        {"a default route on each, with metrics",
         {{"default", "via", "192.168.11.254", "dev", "eth1", "metric", "100"},
          {"default", "via", "10.10.0.1", "dev", "eth10", "metric", "200"}},
         0xC0A80BFEu, "192.168.11.254", 0x0A0A0001u, "10.10.0.1"},
        {"a gateway route to another network is not a default route",
         {{"10.99.0.0/16", "via", "192.168.11.254", "dev", "eth1"},
          {"default", "dev", "eth10"}},
         0, "0.0.0.0", 0, "0.0.0.0"},
        {"a default route beside another network's gateway route",
         {{"10.98.0.0/16", "via", "192.168.11.253", "dev", "eth1"},
          {"default", "via", "192.168.11.1", "dev", "eth1"}},
         0xC0A80B01u, "192.168.11.1", 0, "0.0.0.0"},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Routes added with "ip route add" have protocol "boot"; the kernel's own
        // subnet routes stay.
        lab.HostIp({"-4", "route", "flush", "proto", "boot"});
        // The flush just before this loop removes the previous case's routes, so the cases do not
        // build on each other.
        for (const std::vector<std::string>& route : c.routes)
        {
            // The case's words follow "-4 route add" and run as an ip command in the host
            // namespace.
            std::vector<std::string> args = {"-4", "route", "add"};
            args.insert(args.end(), route.begin(), route.end());
            lab.HostIp(args);
        }

        std::vector<NIC_INFO> list = ListInterfaces(lab);
        const NIC_INFO* eth1 = Find(list, "eth1");
        const NIC_INFO* eth10 = Find(list, "eth10");
        ASSERT_NE(nullptr, eth1);
        ASSERT_NE(nullptr, eth10);
        ASSERT_EQ(1u, eth1->m_vecGateway.size());
        ASSERT_EQ(1u, eth10->m_vecGateway.size());
        EXPECT_EQ(c.eth1, eth1->m_vecGateway[0]);
        EXPECT_EQ(c.eth1Text, eth1->m_vecStrGateway.at(0));
        EXPECT_EQ(c.eth10, eth10->m_vecGateway[0]);
        EXPECT_EQ(c.eth10Text, eth10->m_vecStrGateway.at(0));
        // wlo1 and lo7 get no default route in any case, so their single gateway entry stays 0.
        for (const char* other : {"wlo1", "lo7"})
        {
            const NIC_INFO* nic = Find(list, other);
            ASSERT_NE(nullptr, nic) << other;
            EXPECT_EQ(0u, nic->m_vecGateway.at(0)) << other;
        }
    }
}

TEST(NICAdapterLab, AnAddressWithItsOwnLabelIsAnotherRecordOfTheSameAdapter)
{
    Lab lab;
    lab.AddHostInterface(lab.AddSegment(), "eth1", "192.168.11.5/24", "02:00:00:00:11:01");
    // The extra address carries its own label, and the adapter lists it as a separate record under
    // that label, ahead of eth1. Each record holds only its own address, but both share the
    // device's MAC.
    lab.HostIp({"addr", "add", "192.168.12.6/24", "dev", "eth1", "label", "eth1:1"});

    std::vector<NIC_INFO> list = ListInterfaces(lab);
    ASSERT_EQ((std::vector<std::string>{"eth1:1", "eth1"}), Names(list));
    EXPECT_EQ("192.168.12.6", list[0].m_vecStrIP.at(0));
    EXPECT_EQ("192.168.11.5", list[1].m_vecStrIP.at(0));
    EXPECT_EQ(list[0].m_strMAC, list[1].m_strMAC);
    EXPECT_EQ(0, std::memcmp(list[0].m_szMAC, list[1].m_szMAC, 6));
}

TEST(NICAdapterLab, OnlyTheKernelsFirstSixteenEntriesAreSeen)
{
    Lab lab;
    int segment = lab.AddSegment();
    // Seventeen interfaces, e0 to e16, on one segment, each with its own /24.
    for (int i = 0; i < 17; ++i)
        lab.AddHostInterface(segment, "e" + std::to_string(i), "10.1." + std::to_string(i) + ".1/24");

    // lo takes the first of the sixteen places and is then skipped.
    std::vector<std::string> expected;
    // The kernel has 18 entries (lo, then e0 to e16), but only 16 are read: lo and e0 to e14. lo
    // is skipped, e15 and e16 are never seen, and the rest come out last first, e14 down to e0.
    for (int i = 14; i >= 0; --i)
        expected.push_back("e" + std::to_string(i));
    EXPECT_EQ(expected, Names(ListInterfaces(lab)));
}
