#pragma once

#include "connection/ConnectFailure.h"
#include "connection/L2tpPreparation.h"

#include <QString>

class AppContext;
struct DialCause;
class Dialer;
class NetworkConfig;
struct ConnectionSettings;
struct ConnectionTarget;
struct DialCredentials;

// The connect's steps before the dial: the account and line check, the routes with the check of
// the line's server, the L2TP preparation, the dial's credentials (the line authorisation) and its
// entry. The engine runs them in that order, between its own transitions; a step that cannot go on
// ends the connect through its owner (a message, the disconnect, the failure) and returns false.
class ConnectSteps
{
public:
    // What the steps ask of the engine that runs them.
    class Owner
    {
    public:
        // After a wait: whether the connect numbered serial may go on.
        virtual bool stillPreparing(quint64 serial) const = 0;
        // The disconnect that goes with the connect's kind.
        virtual void abandonConnect() = 0;
        // message: the text was a message's (ConnectFailure::message).
        virtual void failConnect(ConnectFailure::Cause cause, int code, const QString &text, bool message) = 0;
        // The connect is the IP change's: its messages are not shown but held for the change's
        // summary (the failure carries them).
        virtual bool holdsMessages() const = 0;
        // The connect ends as a dial that failed with code (and what the dialer saw behind it).
        virtual void dialFailed(int code, const DialCause &cause) = 0;
        // The status line: the text drawn red, or the text alone (its colour stays).
        virtual void showRedStatus(const QString &text) = 0;
        virtual void showStatusText(const QString &text) = 0;

    protected:
        ~Owner() = default;
    };

    ConnectSteps(AppContext &app, NetworkConfig &network, Owner &owner);

    // refuseExpired: the connect command refuses an account that expired at login.
    bool accountAndLineUsable(const ConnectionTarget &target, bool refuseExpired);
    // Whether this program may change the network at all (root, or a network helper that lets
    // this user in); asked before anything changes.
    bool networkMayChange();
    // The routes that keep the server and the DNS servers outside the tunnel. A line address that
    // cannot be a server ends the connect as a dial error.
    bool prepareNetwork(const QString &server, const ConnectionSettings &settings);
    bool prepareL2tp(quint64 serial);
    // The code the line authorisation is asked with: the same at every connect of the account.
    QString checkcode() const;
    // The account's own name and password, or what the line authorisation hands out; ownaccount
    // tells which.
    bool chooseCredentials(const ConnectionTarget &target, const QString &checkcode, quint64 serial,
                           DialCredentials &credentials, bool &ownaccount);
    // The dial's entry named name, with its credentials.
    bool writeEntry(const QString &name, const ConnectionTarget &target, const DialCredentials &credentials);

    // The hidden "force L2TP settings" command.
    void forceL2tpSettings() { m_l2tp.force(); }

private:
    // Ends the connect with a message (the disconnect of its kind, then the failure).
    void refuse(ConnectFailure::Cause cause, int code, const QString &text);
    // A dotted address that can be a line's server: a single unicast host (loopback only where
    // the dialer's servers live there).
    bool usableServer(const QString &address) const;

    AppContext &m_app;
    NetworkConfig &m_network;
    Dialer *m_dialer;
    L2tpPreparation m_l2tp;
    Owner &m_owner;
};
