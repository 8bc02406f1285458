#ifndef KESTREL_CORE_APPEXCEPTION_H
#define KESTREL_CORE_APPEXCEPTION_H

#include <exception>
#include <string>

namespace GenICam {
namespace Client {

// GenTL error numbers used by the device core. A positive code is the GVCP
// status a camera returned in an acknowledge.
enum
{
    GC_ERR_ERROR = -1001,
    GC_ERR_NOT_IMPLEMENTED = -1003,
    GC_ERR_ACCESS_DENIED = -1005,
    GC_ERR_INVALID_PARAMETER = -1009,
    GC_ERR_IO = -1010,
    GC_ERR_TIMEOUT = -1011,
    GC_ERR_INVALID_ADDRESS = -1015
};

// The device core's exception. The message reads "{code}{func:line[n]}{detail}";
// func and line are constants chosen by each throw site because users see them.
class CAppException : public std::exception
{
public:
    CAppException(std::string func, unsigned int line, int code, std::string text);
    CAppException(const CAppException& other);
    CAppException& operator=(const CAppException& other);
    virtual ~CAppException() throw();

    // Overridden so that a handler holding only a std::exception still gets
    // the composed message.
    virtual const char* what() const throw();
    virtual const char* what();
    virtual int GetErrorCode();

private:
    int m_nErrorCode;
    std::string m_strMessage;
};

} // namespace Client
} // namespace GenICam

#endif
