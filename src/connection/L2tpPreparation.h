#pragma once

#include <QString>

#include <functional>

class AppContext;
class L2tpSupport;

// Makes sure this computer can dial L2TP without IPsec before an L2TP dial: the first time it
// prepares the support, tells the user and restarts the L2TP services, waiting for them while the
// window keeps handling its messages.
class L2tpPreparation
{
public:
    // support may be null: the platform has none and L2TP is unsupported.
    L2tpPreparation(AppContext &app, L2tpSupport *support);

    enum class Result { Ready, Unsupported };
    // The check of the connect. Unsupported: L2TP cannot be dialled here; the caller says so and
    // disconnects.
    // showSettingStatus puts the red status text up before the restart.
    Result check(const std::function<void(const QString &)> &showSettingStatus);
    // The forced setting: asks first, restarts, then says it is done.
    void force();

private:
    void restartServices();

    AppContext &m_app;
    L2tpSupport *m_support;
};
