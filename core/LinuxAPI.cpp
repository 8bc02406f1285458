#include "LinuxAPI.h"

namespace GenICam {
namespace Client {

int CLinuxAPI::LoadString(unsigned int /*id*/, char* /*buffer*/, size_t /*length*/)
{
    return 1;
}

} // namespace Client
} // namespace GenICam
