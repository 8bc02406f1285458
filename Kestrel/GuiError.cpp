/*
 * Plain static storage for the last construction error: the success flag starts true and stays
 * false, once set, until Reset, and each new message replaces the previous one.
 */
#include "GuiError.h"

QString CGuiError::ms_strLastErrorInfo;
bool CGuiError::ms_bSuccess = true;

void CGuiError::SetLastErrorInfo(const QString& strInfo)
{
    ms_strLastErrorInfo = strInfo;
}

QString CGuiError::GetLastErrorInfo()
{
    return ms_strLastErrorInfo;
}

void CGuiError::SetSuccessStatus(bool bSuccess)
{
    ms_bSuccess = bSuccess;
}

bool CGuiError::IsSuccess()
{
    return ms_bSuccess;
}

void CGuiError::Reset()
{
    ms_bSuccess = true;
    ms_strLastErrorInfo.clear();
}
