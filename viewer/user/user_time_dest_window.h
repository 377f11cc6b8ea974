// Tfminsideusertimedest: one user's counterparts in one hour of one day, opened from the daily window.
#pragma once

#include "viewer/frame/calc_any_form.h"

#include <QCheckBox>
#include <QLabel>

class Tfminsideusertimedest : public Tcalcanylform {
    Q_OBJECT
public:
    explicit Tfminsideusertimedest(Tfmmain& main, TChildForm* owner = nullptr);

    // Shows the user (address, hardware address) on the day ("yyyy/mm/dd") in the hour ("08",
    // or empty for the whole day), in the mode. The page is not used by this window.
    void ShowDetail(const QString& date, const QString& hour, const QString& ip, const QString& mac, TTrafficMode mode,
                    const QString& page);

    // "只顯示Lan": rebuilds the list for the same user, day and hour.
    void chk_lanClick();

    // The arguments of the last ShowDetail.
    QString FIP;
    QString FMAC;
    QString FDate;
    QString FHour;
    TTrafficMode FMode = TTrafficMode::Send;

    QLabel* st_ip = nullptr;
    QLabel* st_mac = nullptr;
    QLabel* st_name = nullptr;
    QLabel* st_date = nullptr;
    QCheckBox* chk_lan = nullptr;
};
