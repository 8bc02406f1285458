/*
 * Holds one error record per thread. GetInstance creates the caller's record on first use inside a
 * thread_specific_ptr, which deletes it when that thread ends. SetErrTxt and GetErrTxt write and
 * read only that record.
 */
#include "TLIError.h"

#include "AppException.h"

#include <cstring>

namespace GenICam {
namespace Client {

boost::thread_specific_ptr<CTLIError> g_ptrTLIError;

CTLIError::CTLIError()
    : m_strErrTxt("[0]TLError{No error occurred}"), m_nErrCode(0)
{
}

CTLIError* CTLIError::GetInstance()
{
    CTLIError* pRecord = g_ptrTLIError.get();
    if (pRecord == NULL)
    {
        pRecord = new CTLIError();
        g_ptrTLIError.reset(pRecord);
    }
    return pRecord;
}

void CTLIError::SetErrTxt(int code, const char* text)
{
    if (text != NULL)
        m_strErrTxt = text;
    m_nErrCode = code;
}

int CTLIError::GetErrTxt(int* pCode, char* pBuffer, size_t* pSize)
{
    if (pCode == NULL || pSize == NULL)
        return GC_ERR_INVALID_PARAMETER;

    // The needed size counts the NUL: a 14-character text needs 15, and a null buffer just
    // receives that size and the code.
    const size_t nRequired = m_strErrTxt.length() + 1;
    if (pBuffer != NULL)
    {
        if (*pSize < nRequired)
        {
            *pSize = nRequired;
            return GC_ERR_INVALID_PARAMETER;
        }
        std::strncpy(pBuffer, m_strErrTxt.c_str(), *pSize);
        pBuffer[nRequired - 1] = '\0';
    }
    *pSize = nRequired;
    *pCode = m_nErrCode;
    return 0;
}

} // namespace Client
} // namespace GenICam
