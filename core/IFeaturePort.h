#ifndef KESTREL_IFEATUREPORT_H
#define KESTREL_IFEATUREPORT_H

#include <cstddef>
#include <cstdint>

namespace GenICam {
namespace Client {

// Register and memory access to one device. Register values travel in network
// byte order: callers convert.
class IFeaturePort
{
public:
    virtual ~IFeaturePort() {}

    virtual void ReadRegList(uint64_t* addresses, uint32_t* values, size_t* count) = 0;
    virtual void WriteRegList(uint64_t* addresses, uint32_t* values, size_t* count) = 0;
    virtual void ReadMem(uint64_t address, unsigned char* buffer, size_t* length) = 0;
    virtual void WriteMem(uint64_t address, const unsigned char* buffer, size_t* length) = 0;
};

} // namespace Client
} // namespace GenICam

#endif
