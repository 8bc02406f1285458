/*
 * Carries a GenTL error code with a message composed once in the constructor; copying, assignment
 * and both what() overloads only pass on that stored text and code, so a caught copy reads exactly
 * what the throw site composed.
 */
#include "AppException.h"

#include "Helper.h"

namespace GenICam {
namespace Client {

CAppException::CAppException(std::string func, unsigned int line, int code, std::string text)
    : m_nErrorCode(code)
{
    // Function name and detail are arguments, never the format: details may
    // carry camera texts.
    m_strMessage = Helper::MsgComposer("{%d}{%s:line[%d]}{%s}", code, func.c_str(),
                                       static_cast<int>(line), text.c_str());
}

CAppException::CAppException(const CAppException& other)
    : std::exception(other), m_nErrorCode(other.m_nErrorCode), m_strMessage(other.m_strMessage)
{
}

CAppException& CAppException::operator=(const CAppException& other)
{
    if (this == &other)
        return *this;
    std::exception::operator=(other);
    m_nErrorCode = other.m_nErrorCode;
    m_strMessage = other.m_strMessage;
    return *this;
}

CAppException::~CAppException() throw()
{
}

const char* CAppException::what() const throw()
{
    return m_strMessage.c_str();
}

// The non-const overload returns the same text as the const one; the pointer stays valid only
// while this object lives and is not assigned to.
const char* CAppException::what()
{
    return m_strMessage.c_str();
}

int CAppException::GetErrorCode()
{
    return m_nErrorCode;
}

} // namespace Client
} // namespace GenICam
