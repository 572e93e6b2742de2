/*
 * Drives the Serial functions against the harness's fake line, whose input, carrier and sent
 * fields play the far end. Output is gathered and goes out at a flush, a read, a purge, an input
 * test or the close, so a dropped carrier shows only once something touches the line. A loss then
 * stays pending until a handler is set, the event is enabled and a later call gets to run it.
 * Tests open the port first, then arm the event, and count the runs in one shared counter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial/serial.h"
#include "support/harness.h"

namespace {

// Shared by the handlers below and kept from one test to the next, so a test must zero it, through
// ArmEvent or by hand, before it counts.
int handlerRuns = 0;
void CountLoss() { ++handlerRuns; }

// A handler that writes to the gone caller, as the real one does before it ends.
void WriteWhileHandling()
{
    // Counted before the write and the poll, so a nested run of the handler would push the count
    // past 1.
    ++handlerRuns;
    SerialWriteString("bye");
    SerialPollCarrierEvent();
}

// Thrown by a handler that does not return to the kit, so that EXPECT_THROW can tell this exit
// from other exceptions.
struct ExitProgram {};
void EndProgram()
{
    ++handlerRuns;
    throw ExitProgram{};
}

void OpenDirect(int16_t port = 1)
{
    // SerialOpen answers through this word, so it has to be a variable. The final 0 in the call
    // asks for the direct mode, 1 for FOSSIL.
    int16_t irq = 0;
    SerialOpen(port, irq, 0, 0, 0, 3, 0);
}

void ArmEvent(CarrierLossHandler handler = CountLoss)
{
    // Zeroed before the event is enabled, so a run caused by the arming itself would still be
    // counted.
    handlerRuns = 0;
    SerialSetCarrierHandler(handler);
    SerialEnableCarrierEvent(true);
}

}  // namespace

TEST(SerialKit, PortZeroOpensNothingAndEveryOperationIsQuiet)
{
    DoorHarness door;
    int16_t word = 0;
    SerialOpen(0, word, 0, 0, 0, 3, 1);
    EXPECT_EQ(door.line.opens, 0);
    EXPECT_EQ(word, 0);
    // A waiting byte and a dead carrier are set up on purpose: an operation that reached the line
    // in spite of port 0 would return 'x' or report the loss.
    door.line.input.push_back('x');
    door.line.carrier = false;
    SerialWriteString("hello");
    EXPECT_EQ(SerialInputReady(), 0);
    EXPECT_EQ(SerialReadByte(), 0);
    EXPECT_EQ(SerialNoCarrier(), 0);
    SerialPurgeInput();
    SerialClose();
    EXPECT_EQ(door.line.sent, "");
    EXPECT_EQ(door.line.purges, 0);
    EXPECT_EQ(door.line.closes, 0);
}

TEST(SerialKit, FossilModeAnswersThroughTheInOutWord)
{
    struct Case {
        bool present;
        int16_t answer;
    };
    for (const Case c : {Case{true, 0x1954}, Case{false, 0}}) {
        DoorHarness door;
        door.line.fossilPresent = c.present;
        // 7 is neither of the expected answers, so an open that left the word untouched fails both
        // cases.
        int16_t word = 7;
        SerialOpen(2, word, 0, 0, 0, 3, 1);
        EXPECT_EQ(word, c.answer);
        EXPECT_TRUE(door.line.lastFossil);
        EXPECT_EQ(door.line.lastPort, 2);
    }
}

TEST(SerialKit, BytesBothWaysReadNeverWaits)
{
    for (const int16_t fossil : {int16_t(0), int16_t(1)}) {
        DoorHarness door;
        int16_t word = 0;
        SerialOpen(1, word, 0, 0, 0, 3, fossil);
        EXPECT_EQ(door.line.lastFossil, fossil == 1);
        EXPECT_EQ(SerialInputReady(), 0);
        EXPECT_EQ(SerialReadByte(), 0) << "nothing waits: 0 at once";
        // 0xFF must come back as 255. The unsigned loop variable keeps it from turning into -1 on
        // the way into the queue.
        for (unsigned char c : std::string("A\xFF")) door.line.input.push_back(c);
        EXPECT_NE(SerialInputReady(), 0);
        EXPECT_EQ(SerialReadByte(), 'A');
        EXPECT_EQ(SerialReadByte(), 0xFF);
        EXPECT_EQ(SerialReadByte(), 0);
        // The length is given because the text holds a zero byte; without it the string would end
        // after "hi".
        SerialWriteString(std::string("hi\0there", 8));
        SerialFlush();
        EXPECT_EQ(door.line.sent, std::string("hi\0there", 8));
        door.line.input.push_back('z');
        SerialPurgeInput();
        EXPECT_EQ(SerialInputReady(), 0);
        SerialClose();
        EXPECT_EQ(door.line.closes, 1);
        SerialWriteString("after");
        EXPECT_EQ(door.line.sent, std::string("hi\0there", 8)) << "closed: nothing is sent";
    }
}

TEST(SerialKit, CarrierOffIsSeenByTheInputTestAndTheCarrierQuery)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent();
    EXPECT_EQ(SerialNoCarrier(), 0);
    door.line.input.push_back('x');
    // The 'x' is still queued when the carrier drops, so the input test has to answer 0 because of
    // the carrier and not for want of bytes. Both calls see the loss, yet the handler runs once.
    door.line.carrier = false;
    EXPECT_NE(SerialNoCarrier(), 0);
    EXPECT_EQ(SerialInputReady(), 0) << "no carrier: nothing is ready";
    EXPECT_EQ(handlerRuns, 1);
}

TEST(SerialKit, FailedWriteDropsTheRestRaisesTheEventOnceAndStaysQuiet)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent(WriteWhileHandling);
    SerialWriteString("one");
    SerialFlush();
    door.line.carrier = false;
    SerialWriteString("two");
    EXPECT_EQ(handlerRuns, 0) << "gathered: nothing has failed yet";
    SerialFlush();
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 1) << "the handler's own writes do not bring it back";
    // A carrier that comes back does not undo the loss: "three" is dropped as well, until the port
    // is opened again.
    door.line.carrier = true;
    SerialWriteString("three");
    SerialFlush();
    SerialPollCarrierEvent();
    EXPECT_EQ(door.line.sent, "one") << "after a loss nothing more is sent";
    EXPECT_EQ(handlerRuns, 1);

    // Opening the port again takes a fresh line.
    OpenDirect();
    SerialWriteString("four");
    SerialFlush();
    // "two", "bye" and "three" are missing from the result, so the dropped text was discarded and
    // not kept for the reopened port.
    EXPECT_EQ(door.line.sent, "onefour");
}

TEST(SerialKit, EventWaitsWhileDisabledAndRunsAtTheNextPollAfterEnable)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent();
    SerialEnableCarrierEvent(false);
    SerialRaiseCarrierLoss();
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 0);
    SerialEnableCarrierEvent(true);
    EXPECT_EQ(handlerRuns, 0) << "runs at a poll, not at the enable";
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 1);
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 1) << "one loss, one run";
}

TEST(SerialKit, WithoutHandlerTheLossWaitsForOne)
{
    DoorHarness door;
    OpenDirect();
    // Zeroed by hand, since ArmEvent would also install a handler.
    handlerRuns = 0;
    SerialEnableCarrierEvent(true);
    SerialRaiseCarrierLoss();
    // With no handler set, this poll must leave the loss pending, or the poll after
    // SerialSetCarrierHandler would find nothing to run.
    SerialPollCarrierEvent();
    SerialSetCarrierHandler(CountLoss);
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 1);
}

TEST(SerialKit, HandlerThatEndsTheProgramLeavesTheKitUsable)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent(EndProgram);
    door.line.carrier = false;
    // This write stands outside EXPECT_THROW because it only gathers; the loss comes out at the
    // input test that follows.
    SerialWriteString("x");
    EXPECT_THROW(SerialInputReady(), ExitProgram);
    // A second loss checks that the mark for being inside the handler was cleared although the
    // exception skipped the normal return.
    SerialRaiseCarrierLoss();
    EXPECT_THROW(SerialPollCarrierEvent(), ExitProgram) << "not stuck as if still inside the handler";
}

TEST(SerialKit, ResetForgetsLossHandlerAndPort)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent();
    SerialEnableCarrierEvent(false);
    SerialRaiseCarrierLoss();
    SerialResetKit();
    // Handler and event are set up again, so the count can stay 0 only if the reset dropped the
    // pending loss itself.
    SerialSetCarrierHandler(CountLoss);
    SerialEnableCarrierEvent(true);
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 0);
    SerialWriteString("x");
    EXPECT_EQ(door.line.sent, "") << "the port is forgotten too";
}

TEST(SerialKit, LossRaisedFromOutsideRunsAtTheNextWrite)
{
    // A stop signal raises the loss while the line itself is still up; a
    // program that only writes (a race running) must end at its next write,
    // not when it next waits for a key.
    DoorHarness door;
    OpenDirect();
    ArmEvent();
    SerialRaiseCarrierLoss();
    SerialWriteString("step");
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(door.line.sent, "") << "nothing is sent once the loss is raised";
}

// A caller's line that keeps every write.
class WritesLine : public FakeLine {
public:
    // Records the call, then passes it on, so writes shows how the output was cut up while sent
    // still holds the joined bytes.
    bool Write(const std::string& bytes) override
    {
        writes.push_back(bytes);
        return FakeLine::Write(bytes);
    }
    std::vector<std::string> writes;
};

TEST(SerialKit, OutputIsGatheredAndWrittenOnceBeforeTheLineIsRead)
{
    WritesLine line;
    DoorHarness door;
    // Set once the harness exists, so that the kit uses this line. It is declared before door and
    // therefore outlives it.
    Platform().serial = &line;
    OpenDirect();
    SerialWriteString("\x1b[2J");
    SerialWriteString("menu");
    SerialWriteString(": ");
    EXPECT_TRUE(line.writes.empty()) << "nothing goes out while the screen is drawn";
    EXPECT_EQ(SerialInputReady(), 0);
    EXPECT_EQ(line.writes, std::vector<std::string>{"\x1b[2Jmenu: "}) << "one write, in order";
    SerialFlush();
    EXPECT_EQ(line.writes.size(), 1u) << "nothing gathered, nothing written";

    // A read, a purge and the close each send what is gathered first.
    SerialWriteString("a");
    line.input.push_back('k');
    EXPECT_EQ(SerialReadByte(), 'k');
    SerialWriteString("b");
    SerialPurgeInput();
    SerialWriteString("c");
    SerialClose();
    EXPECT_EQ(line.writes, (std::vector<std::string>{"\x1b[2Jmenu: ", "a", "b", "c"}));

    // A huge update goes out in parts as it is made, none lost.
    OpenDirect();
    // Both records still hold the first half of the test and would spoil the counts below.
    line.writes.clear();
    line.sent.clear();
    const std::string block(1000, 'x');
    for (int i = 0; i < 40; ++i) SerialWriteString(block);
    SerialFlush();
    // 40 blocks of 1000 bytes make 40000. Two to four writes mean parts of 10000 bytes or more on
    // average; 40 writes would mean no gathering, and a single one that everything was held until
    // the flush.
    EXPECT_GE(line.writes.size(), 2u);
    EXPECT_LE(line.writes.size(), 4u);
    EXPECT_EQ(line.sent, std::string(40000, 'x'));
    SerialClose();
}
