#pragma once

#include "testnet/KivNet.h"

#include <gtest/gtest.h>

// Two members, alice and bob, with accounts on a test network of their own: the network
// started and their logon values stored, neither logged on yet. A Member is made with no
// arguments and stores its logon with storeLogon(net, user, password, code); NetMember
// (TwoMemberNet.h) is the one with a main window. A suite adds rooms and accounts to `net`
// before this SetUp and its own settings after it:
//   class Rooms : public TwoMemberNet<RoomMember>
//   {
//       void SetUp() override
//       {
//           net.addRoom("Lobby", 0);
//           ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
//       }
//   };
template <class Member> class TwoMemberNet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        net.addAccount("alice", "alice-pw", "1111");
        net.addAccount("bob", "bob-pw", "2222");
        net.keepLogs();
        ASSERT_TRUE(net.start());
        alice.storeLogon(net, "alice", "alice-pw", "1111");
        bob.storeLogon(net, "bob", "bob-pw", "2222");
    }

    KivNet net;
    Member alice;
    Member bob;
};
