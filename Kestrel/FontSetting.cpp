/*
 * Sets the application-wide font and caches the bounding rectangle of the letter "T" in it, for
 * callers that size widgets by characters. The cache is refreshed on every font change and filled
 * lazily on the first query before any.
 */
#include "FontSetting.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

QRect CFontSetting::ms_objFontBoundingRect;
bool CFontSetting::ms_bFontInfoValid = false;

void CFontSetting::SetApplicationFont(const QString& strFamily, int nPointSize)
{
    const QStringList families = QFontDatabase().families();
    // "Default", or a family that is not installed, keeps the present family.
    QFont font = (families.contains(strFamily) && strFamily != "Default")
                     ? QFont(strFamily, nPointSize)
                     : QFont(QApplication::font().family(), nPointSize);
    QApplication::setFont(font);
    __UpdateFontBoundingRect();
}

QRect CFontSetting::GetFontBoundingRect()
{
    if (!ms_bFontInfoValid)
        __UpdateFontBoundingRect();
    return ms_objFontBoundingRect;
}

int CFontSetting::GetFontBoundingRectHeight()
{
    const QRect rect = GetFontBoundingRect();
    // QRect's bottom and top are both inclusive, hence the +1: a rectangle from top 0 to bottom 12
    // is 13 pixels high.
    return rect.bottom() - rect.top() + 1;
}

int CFontSetting::GetFontBoundingRectWidth()
{
    const QRect rect = GetFontBoundingRect();
    return rect.right() - rect.left() + 1;
}

void CFontSetting::__UpdateFontBoundingRect()
{
    ms_objFontBoundingRect = QApplication::fontMetrics().boundingRect("T");
    ms_bFontInfoValid = true;
}
