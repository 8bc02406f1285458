#ifndef KESTREL_CORE_LINUXAPI_H
#define KESTREL_CORE_LINUXAPI_H

#include <cstddef>

namespace GenICam {
namespace Client {

// Resource-string loader. Linux builds carry no string resources, so every
// request succeeds with an empty text. Final: it is deleted through its own
// non-virtual destructor.
class CLinuxAPI final
{
public:
    ~CLinuxAPI() {}
    virtual int LoadString(unsigned int id, char* buffer, size_t length);
};

} // namespace Client
} // namespace GenICam

#endif
