#ifndef KESTREL_CORE_IPCALC_H
#define KESTREL_CORE_IPCALC_H

namespace GenICam {
namespace Client {

// IPv4 address arithmetic. Addresses are host-order 32-bit values with the
// first octet in bits 31..24; octet arrays hold four ints, first octet first.
class Cipcalc
{
public:
    Cipcalc() {}
    virtual ~Cipcalc() {}

    bool longtoip(unsigned int ip, char* out);
    unsigned int iptolong(const char* text);
    bool isvalidip(const char* text);
    bool isvalidSubnetMask(const char* text);
    bool isvalidGateway(const char* text);
    unsigned int getipdigit(unsigned int ip, int n);
    void ip2dotted_decimal(unsigned int ip, int* out);
    unsigned int dottted_decial2long(int* in);
    int calcbits(unsigned int mask);

    // The first candidate lies nFirstHostOffset above the network address;
    // the form without it uses the program's start-up setting.
    void getSubnetRange(unsigned int ip, int bits, int* first, int* last);
    void getSubnetRange(unsigned int ip, int bits, int* first, int* last, int nFirstHostOffset);

    unsigned int getsubnetipEX(unsigned int ip, unsigned int mask);
    unsigned int getcastipEX(unsigned int ip, unsigned int mask);
    bool IPisValidToMask(unsigned int ip, unsigned int mask);
    bool IsInSameSubnet(unsigned int a, unsigned int b, unsigned int mask);
    char getipclass(unsigned int ip);
    unsigned int getsubnetbits(unsigned int ip, unsigned int mask);
    unsigned int getnets(unsigned int ip, unsigned int mask);
    unsigned int gethosts(unsigned int ip, unsigned int mask);
    bool isvalidmask(unsigned int ip, unsigned int mask);
    void getbinipEX(const int* octets, char* out);
    void getbinipEX(unsigned int ip, char* out);
    int CharToData(char c);
    void StrToMac(const char* text, unsigned char* mac);
    bool CmpMAC(unsigned char* a, unsigned char* b);

    // Offset of the first address that automatic configuration hands out,
    // above the network address: the console program uses 11 (it keeps the
    // ten addresses after the network address free), the window program 1.
    // Each program sets it once at start-up, before any other thread runs.
    static void SetFirstHostOffset(int nOffset);
    static int GetFirstHostOffset();

private:
    bool __IsValidDotted(const char* text, int nOctetLimit);
};

// A usable address: neither 0.0.0.0 nor link-local 169.254.0.0/16.
inline bool IsIPValid(unsigned int ip)
{
    return ip != 0 && (ip & 0xFFFF0000u) != 0xA9FE0000u;
}

} // namespace Client
} // namespace GenICam

#endif
