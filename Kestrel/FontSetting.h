#ifndef KESTREL_GUI_FONTSETTING_H
#define KESTREL_GUI_FONTSETTING_H

#include <QRect>
#include <QString>

// The application font, and the measured size of one character of it.
class CFontSetting
{
public:
    static void SetApplicationFont(const QString& strFamily, int nPointSize);
    static QRect GetFontBoundingRect();
    static int GetFontBoundingRectHeight();
    static int GetFontBoundingRectWidth();

private:
    CFontSetting();
    static void __UpdateFontBoundingRect();

    static QRect ms_objFontBoundingRect;
    static bool ms_bFontInfoValid;
};

#endif
