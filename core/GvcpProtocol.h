#ifndef KESTREL_CORE_GVCPPROTOCOL_H
#define KESTREL_CORE_GVCPPROTOCOL_H

// GigE Vision Control Protocol: every code, offset and size the core puts on
// the wire or reads from it. All multi-byte fields on the wire are big-endian;
// inside the core addresses are host-order 32-bit values. No other file writes
// a packet offset or a byte swap of its own.

#include <cstddef>
#include <stdint.h>

namespace GenICam {
namespace Client {
namespace Gvcp {

// ---------------------------------------------------------------------------
// Big-endian access at a byte offset. The caller has checked that
// offset + size lies within the bytes it received.
// ---------------------------------------------------------------------------
inline uint16_t Get16(const unsigned char* pBuf, size_t nOffset)
{
    return static_cast<uint16_t>((pBuf[nOffset] << 8) | pBuf[nOffset + 1]);
}

inline uint32_t Get32(const unsigned char* pBuf, size_t nOffset)
{
    return (static_cast<uint32_t>(pBuf[nOffset]) << 24) |
           (static_cast<uint32_t>(pBuf[nOffset + 1]) << 16) |
           (static_cast<uint32_t>(pBuf[nOffset + 2]) << 8) |
           static_cast<uint32_t>(pBuf[nOffset + 3]);
}

inline void Put16(unsigned char* pBuf, size_t nOffset, uint16_t nValue)
{
    pBuf[nOffset] = static_cast<unsigned char>(nValue >> 8);
    pBuf[nOffset + 1] = static_cast<unsigned char>(nValue);
}

inline void Put32(unsigned char* pBuf, size_t nOffset, uint32_t nValue)
{
    pBuf[nOffset] = static_cast<unsigned char>(nValue >> 24);
    pBuf[nOffset + 1] = static_cast<unsigned char>(nValue >> 16);
    pBuf[nOffset + 2] = static_cast<unsigned char>(nValue >> 8);
    pBuf[nOffset + 3] = static_cast<unsigned char>(nValue);
}

// ---------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------
const unsigned int kCameraPort = 3956;
const unsigned int kHostPortDiscovery = 59001;  // DISCOVERY and the control channel
const unsigned int kHostPortForceIP = 59002;
const unsigned int kHostPortDeviceCmd = 59003;  // device-specific command 0x9000
const unsigned int kHostPortResetCmd = 59004;   // its reset / reconnect form

const uint32_t kLimitedBroadcast = 0xFFFFFFFFu;  // 255.255.255.255

// ---------------------------------------------------------------------------
// Command and acknowledge codes
// ---------------------------------------------------------------------------
const uint16_t kCmdDiscovery = 0x0002;
const uint16_t kAckDiscovery = 0x0003;
const uint16_t kCmdForceIP = 0x0004;
const uint16_t kAckForceIP = 0x0005;
const uint16_t kCmdReadReg = 0x0080;
const uint16_t kAckReadReg = 0x0081;
const uint16_t kCmdWriteReg = 0x0082;
const uint16_t kAckWriteReg = 0x0083;
const uint16_t kCmdReadMem = 0x0084;
const uint16_t kAckReadMem = 0x0085;
const uint16_t kCmdWriteMem = 0x0086;
const uint16_t kAckWriteMem = 0x0087;
const uint16_t kCmdDeviceSpecific = 0x9000;
const uint16_t kAckDeviceSpecific = 0x9001;

const uint16_t kStatusSuccess = 0x0000;

// ---------------------------------------------------------------------------
// Command header (8 bytes) in front of every command sent
// ---------------------------------------------------------------------------
const unsigned char kKey = 0x42;
const unsigned char kFlagAckRequired = 0x01;
const unsigned char kFlagBroadcastAck = 0x10;  // the camera may answer by broadcast

const size_t kCmdHeaderSize = 8;
const size_t kCmdKeyOffset = 0;
const size_t kCmdFlagsOffset = 1;
const size_t kCmdCommandOffset = 2;
const size_t kCmdLengthOffset = 4;
const size_t kCmdReqIdOffset = 6;

inline void PutCmdHeader(unsigned char* pBuf, unsigned char nFlags, uint16_t nCommand,
                         uint16_t nPayloadLength, uint16_t nReqId)
{
    pBuf[kCmdKeyOffset] = kKey;
    pBuf[kCmdFlagsOffset] = nFlags;
    Put16(pBuf, kCmdCommandOffset, nCommand);
    Put16(pBuf, kCmdLengthOffset, nPayloadLength);
    Put16(pBuf, kCmdReqIdOffset, nReqId);
}

// ---------------------------------------------------------------------------
// Acknowledge header (8 bytes) in front of every acknowledge read
// ---------------------------------------------------------------------------
const size_t kAckHeaderSize = 8;
const size_t kAckStatusOffset = 0;
const size_t kAckAnswerOffset = 2;
const size_t kAckLengthOffset = 4;
const size_t kAckIdOffset = 6;

// ---------------------------------------------------------------------------
// DISCOVERY and its acknowledge
// ---------------------------------------------------------------------------
const unsigned char kDiscoveryFlags = kFlagAckRequired | kFlagBroadcastAck;  // 0x11

// Offsets and widths inside the whole 256-byte acknowledge datagram.
const size_t kDiscoveryAckSize = 256;
const size_t kDiscSpecMajorOffset = 8;
const size_t kDiscSpecMinorOffset = 10;
const size_t kDiscDeviceModeOffset = 12;
const size_t kDiscMacOffset = 18;
const size_t kDiscMacSize = 6;
const size_t kDiscIpConfigOptionsOffset = 24;
const size_t kDiscIpConfigCurrentOffset = 28;
const size_t kDiscCurrentIpOffset = 44;
const size_t kDiscSubnetMaskOffset = 60;
const size_t kDiscGatewayOffset = 76;
const size_t kDiscManufacturerOffset = 80;
const size_t kDiscManufacturerSize = 32;
const size_t kDiscModelOffset = 112;
const size_t kDiscModelSize = 32;
const size_t kDiscVersionOffset = 144;
const size_t kDiscVersionSize = 32;
const size_t kDiscMfrInfoOffset = 176;
const size_t kDiscMfrInfoSize = 48;
const size_t kDiscSerialOffset = 224;
const size_t kDiscSerialSize = 16;
const size_t kDiscUserNameOffset = 240;
const size_t kDiscUserNameSize = 16;

// A datagram is the acknowledge of DISCOVERY nReqId only when it is exactly
// the standard size, answers DISCOVERY and carries that request identifier.
// Status and length fields are deliberately not examined.
inline bool IsDiscoveryAckFor(const unsigned char* pBuf, size_t nReceived, uint16_t nReqId)
{
    return nReceived == kDiscoveryAckSize && Get16(pBuf, kAckAnswerOffset) == kAckDiscovery &&
           Get16(pBuf, kAckIdOffset) == nReqId;
}

// ===========================================================================
// Control channel: READREG / WRITEREG / READMEM / WRITEMEM layouts
// ===========================================================================

// Every control command and acknowledge fits one buffer of this size.
const size_t kCtrlBufferSize = 576;

const uint16_t kStatusAccessDenied = 0x8006;
const uint16_t kStatusDevice = 0xC000;  // the device's own status, reported as access 1000

// Control channel privilege register (CCP).
const uint32_t kRegCcp = 0x0A00;

// Register addresses and the start of a memory transfer are multiples of 4.
const uint64_t kAddrAlignMask = 0x3;

// READREG: one 4-byte address per register; the acknowledge carries one
// 4-byte value per register in the same order.
const size_t kReadRegMaxCount = 135;  // 8 + 4 * 135 = 548 bytes
const size_t kReadRegEntrySize = 4;
const size_t kReadRegAddrOffset = 8;
const size_t kReadRegAckValueOffset = 8;
inline size_t ReadRegAddrOffset(size_t i) { return kReadRegAddrOffset + kReadRegEntrySize * i; }

// WRITEREG: address and value pairs; the acknowledge reports how many were written.
const size_t kWriteRegMaxCount = 67;  // 8 + 8 * 67 = 544 bytes
const size_t kWriteRegEntrySize = 8;
const size_t kWriteRegAddrOffset = 8;
const size_t kWriteRegValueOffset = 12;
const size_t kWriteRegAckCountOffset = 10;
const size_t kWriteRegAckSize = 12;
inline size_t WriteRegAddrOffset(size_t i) { return kWriteRegAddrOffset + kWriteRegEntrySize * i; }
inline size_t WriteRegValueOffset(size_t i) { return kWriteRegValueOffset + kWriteRegEntrySize * i; }

// Memory transfers go in chunks of 1 to 512 bytes.
const size_t kMemChunkMax = 512;

// READMEM: address, 2 reserved bytes, byte count; the acknowledge repeats the
// address and then carries the data.
const size_t kReadMemAddrOffset = 8;
const size_t kReadMemReservedOffset = 12;
const size_t kReadMemCountOffset = 14;
const size_t kReadMemCmdSize = 16;
const size_t kReadMemAckDataOffset = 12;

// WRITEMEM: address, then the data; the acknowledge reports the bytes written.
const size_t kWriteMemAddrOffset = 8;
const size_t kWriteMemDataOffset = 12;
const size_t kWriteMemAckCountOffset = 10;
const size_t kWriteMemAckSize = 12;

// Header match of a control acknowledge: nothing shorter than the header is one.
inline bool IsCtrlAckFor(const unsigned char* pBuf, size_t nReceived, uint16_t nAnswer,
                         uint16_t nReqId)
{
    return nReceived >= kAckHeaderSize && Get16(pBuf, kAckAnswerOffset) == nAnswer &&
           Get16(pBuf, kAckIdOffset) == nReqId;
}

// ===========================================================================
// Camera IP commands: device-specific 0x9000 and FORCEIP layouts
// ===========================================================================

// Device-specific command 0x9000: writes address, mask, gateway, IP
// configuration mode and user-defined name in one go; its reset form carries
// only the MAC and a reset request. Offsets within the whole 84-byte command.
const size_t kForceIpExCmdSize = 84;
const uint16_t kForceIpExPayloadLength = 76;
const unsigned char kForceIpExFlags = kFlagAckRequired | kFlagBroadcastAck;  // 0x11
const size_t kForceIpExMacOffset = 10;
const size_t kForceIpExMacSize = 6;
const size_t kForceIpExModeOffset = 16;
const size_t kForceIpExResetOffset = 20;
const size_t kForceIpExIpOffset = 32;
const size_t kForceIpExMaskOffset = 48;
const size_t kForceIpExGatewayOffset = 64;
const size_t kForceIpExNameOffset = 68;
const size_t kForceIpExNameSize = 16;  // may be filled without a NUL

// Reset request values of the reset form (the camera's capability bits).
const uint32_t kResetRequestReconnect = 1;
const uint32_t kResetRequestReset = 2;

// Acknowledge 0x9001: the 8-byte acknowledge header alone.
const size_t kForceIpExAckSize = 8;
// Status by which a camera refuses to have its IP configuration written.
const uint16_t kStatusForceIpExForbidden = 0x8002;

// Standard FORCEIP as sent: static address, mask and gateway all 0 ask the
// camera to restart its IP configuration. Offsets within the 64-byte command.
const size_t kForceIpCmdSize = 64;
const uint16_t kForceIpPayloadLength = 56;
const unsigned char kForceIpFlags = kFlagAckRequired;  // 0x01
const size_t kForceIpMacOffset = 10;
const size_t kForceIpMacSize = 6;
const size_t kForceIpStaticIpOffset = 28;
const size_t kForceIpStaticMaskOffset = 44;
const size_t kForceIpStaticGatewayOffset = 60;

} // namespace Gvcp

// The device-specific command as it goes on the wire, built with the offsets
// above.
struct FORCEIP_EX_CMD_DEF
{
    unsigned char bytes[Gvcp::kForceIpExCmdSize];
};
static_assert(sizeof(FORCEIP_EX_CMD_DEF) == Gvcp::kForceIpExCmdSize,
              "the device-specific command is 84 bytes");
static_assert(Gvcp::kForceIpExNameOffset + Gvcp::kForceIpExNameSize == Gvcp::kForceIpExCmdSize,
              "the name field ends the command");
static_assert(Gvcp::kCmdHeaderSize + Gvcp::kForceIpExPayloadLength == Gvcp::kForceIpExCmdSize,
              "header and payload make the command");
static_assert(Gvcp::kCmdHeaderSize + Gvcp::kForceIpPayloadLength == Gvcp::kForceIpCmdSize,
              "header and payload make FORCEIP");

namespace Gvcp {

} // namespace Gvcp

// The whole discovery acknowledge datagram as received: the 8-byte acknowledge
// header and the standard DISCOVERY_ACK payload. Byte arrays only, so there is
// no padding and no host byte order; read multi-byte fields with Gvcp::Get16 /
// Gvcp::Get32 at the offsets above. Text fields may fill their whole width
// without a terminating NUL.
struct RY_DISCOVERY_ACK
{
    unsigned char status[2];
    unsigned char answer[2];
    unsigned char length[2];
    unsigned char ackId[2];
    unsigned char specVersionMajor[2];
    unsigned char specVersionMinor[2];
    unsigned char deviceMode[4];
    unsigned char reserved1[2];
    unsigned char mac[6];
    unsigned char ipConfigOptions[4];
    unsigned char ipConfigCurrent[4];
    unsigned char reserved2[12];
    unsigned char currentIP[4];
    unsigned char reserved3[12];
    unsigned char currentSubnetMask[4];
    unsigned char reserved4[12];
    unsigned char defaultGateway[4];
    unsigned char manufacturerName[32];
    unsigned char modelName[32];
    unsigned char deviceVersion[32];
    unsigned char manufacturerSpecificInfo[48];
    unsigned char serialNumber[16];
    unsigned char userDefinedName[16];

    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this); }
};

static_assert(sizeof(RY_DISCOVERY_ACK) == Gvcp::kDiscoveryAckSize,
              "the discovery acknowledge is 256 bytes");
static_assert(offsetof(RY_DISCOVERY_ACK, ackId) == Gvcp::kAckIdOffset, "ack_id offset");
static_assert(offsetof(RY_DISCOVERY_ACK, deviceMode) == Gvcp::kDiscDeviceModeOffset, "mode");
static_assert(offsetof(RY_DISCOVERY_ACK, mac) == Gvcp::kDiscMacOffset, "MAC offset");
static_assert(offsetof(RY_DISCOVERY_ACK, currentIP) == Gvcp::kDiscCurrentIpOffset, "IP");
static_assert(offsetof(RY_DISCOVERY_ACK, currentSubnetMask) == Gvcp::kDiscSubnetMaskOffset, "mask");
static_assert(offsetof(RY_DISCOVERY_ACK, defaultGateway) == Gvcp::kDiscGatewayOffset, "gateway");
static_assert(offsetof(RY_DISCOVERY_ACK, manufacturerName) == Gvcp::kDiscManufacturerOffset, "mfr");
static_assert(offsetof(RY_DISCOVERY_ACK, modelName) == Gvcp::kDiscModelOffset, "model");
static_assert(offsetof(RY_DISCOVERY_ACK, deviceVersion) == Gvcp::kDiscVersionOffset, "version");
static_assert(offsetof(RY_DISCOVERY_ACK, manufacturerSpecificInfo) == Gvcp::kDiscMfrInfoOffset,
              "manufacturer-specific information");
static_assert(offsetof(RY_DISCOVERY_ACK, serialNumber) == Gvcp::kDiscSerialOffset, "serial");
static_assert(offsetof(RY_DISCOVERY_ACK, userDefinedName) == Gvcp::kDiscUserNameOffset, "name");

} // namespace Client
} // namespace GenICam

#endif
