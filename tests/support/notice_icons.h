#pragma once
// The notices a test probe's program shows, each with the icon it carries, read from the Qt
// widgets that the toolkit makes of them.
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace probe_notices {

// Each visible notice: its icon ("information", "question" or "warning") and its text.
inline std::vector<std::pair<std::string, std::string>> shown_icons() {
    std::vector<std::pair<std::string, std::string>> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        std::string kind, text;
        for (QLabel *l : w->findChildren<QLabel *>()) {
            const QVariant k = l->property("notice_icon_kind");
            if (!k.isValid()) {
                text += l->text().toStdString();
                continue;
            }
            kind = k.toInt() == QStyle::SP_MessageBoxInformation ? "information"
                   : k.toInt() == QStyle::SP_MessageBoxQuestion  ? "question"
                                                                 : "warning";
        }
        if (!kind.empty())
            found.emplace_back(kind, text);
    }
    return found;
}

} // namespace probe_notices
