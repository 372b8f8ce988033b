// The texts a widget set shows in English and in Chinese, as one table.
#include "orvikview/app/kit/BilingualText.h"

void BilingualText::apply(Lang lang, const QString& unit) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].set(text(i, lang, unit));
}

QString BilingualText::text(std::size_t row, Lang lang, const QString& unit) const
{
    if (row >= m_rows.size())
        return QString();
    const Row& r = m_rows[row];
    return withUnit(lang == Lang::English ? r.english : r.chinese, unit);
}

QString BilingualText::withUnit(const QString& text, const QString& unit)
{
    // Not QString::arg: a unit holding "%2" or a text with "%1" twice must come out literally.
    QString out = text;
    out.replace(QStringLiteral("%1"), unit);
    return out;
}
