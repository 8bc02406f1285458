#pragma once
// The window program's one form of internal failure line, on Qt's default debug output:
//   <source path>(<line>)<function> warning:<message>
#include <QDebug>
#include <QString>

inline void KestrelGuiWarningLine(const char* szFile, int nLine, const char* szFunction,
                                  const QString& strMessage)
{
    qDebug().noquote().nospace() << szFile << "(" << nLine << ")" << szFunction << " warning:"
                                 << strMessage;
}

// message: a QString or a const char*.
#define KESTREL_GUI_WARNING(message) \
    ::KestrelGuiWarningLine(__FILE__, __LINE__, __FUNCTION__, QString(message))
