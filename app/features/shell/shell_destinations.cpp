/*
 * Builds the ordered list of navigation entries for a role and a set of modules, and finds a
 * branch's place in it. Entries can be missing, so position and branch number are two different
 * things. The branch numbers are fixed and go to the router as they are, so they must match the
 * order of its branches.
 */
#include "app/features/shell/shell_destinations.h"

namespace zumbel {

QList<ShellDestination> shellDestinations(std::optional<ZumbelRole> role, const SchoolModules &modules,
                                          const AppLocalizations &texts)
{
    // No role counts as not admin-like, so families and admin are left out.
    const bool adminLike = role && canViewAllClasses(*role);
    const auto item = [&texts](int branch, const char *icon, const char *selectedIcon, const char *labelKey) {
        return ShellDestination{
            branch,
            {QString::fromLatin1(icon), QString::fromLatin1(selectedIcon), texts.text(QString::fromLatin1(labelKey))}};
    };
    QList<ShellDestination> list;
    list << item(0, "home", "home", "navHome");
    list << item(1, "class", "class", adminLike ? "navClasses" : "navMyClass");
    list << item(2, "calendar_month", "calendar_month", "navCalendar");
    if (adminLike)
        list << item(3, "people_outline", "people", "navFamilies");
    list << item(4, "campaign", "campaign", "navNotices");
    if (modules.messages())
        list << item(5, "chat_bubble_outline", "chat_bubble", "navChat");
    if (modules.photos())
        list << item(6, "photo_library", "photo_library", "navPhotos");
    if (adminLike)
        list << item(7, "admin_panel_settings", "admin_panel_settings", "navAdmin");
    list << item(8, "person_outline", "person", "navProfile");
    return list;
}

// With branches 0, 1, 2, 4, 6, 8 shown, branch 6 is at position 4, while the hidden branch 5 falls
// back to 0.
int selectedPosition(const QList<ShellDestination> &destinations, int currentBranch)
{
    for (qsizetype i = 0; i < destinations.size(); ++i)
        if (destinations[i].branch == currentBranch)
            return int(i);
    return 0;
}

} // namespace zumbel
