/*
 * Checks the test doubles other tests build on: the scripted prompt fake and the fake protector.
 * PromptsScripted takes each answer from the queue for that prompt kind and falls back to a
 * refusing answer when the queue is empty. It records each prompt in `asked`, in call order, with
 * a flag saying whether a scripted answer was used, and it calls onPrompt for each one.
 * ProtectorFake turns text into a blob that does not contain it and refuses to unprotect plain
 * text.
 */
#include "fakes/Fakes.h"

#include <gtest/gtest.h>

namespace {

// Other tests rely on these answers: a prompt nobody scripted must refuse, never block.
TEST(PromptsScriptedTest, UnscriptedPromptsRefuseAndAreRecorded)
{
    using A = Prompts::Answer;
    using B = Prompts::Buttons;
    PromptsScripted prompts;
    // Each button set gets its least committing answer: Ok alone gives Ok, a set with Cancel gives
    // Cancel, and YesNo gives No.
    for (const auto& [buttons, expected] : {std::pair{B::Ok, A::Ok},
                                            {B::OkCancel, A::Cancel},
                                            {B::YesNo, A::No},
                                            {B::YesNoCancel, A::Cancel}})
        EXPECT_EQ(prompts.message(nullptr, "c", "t", Prompts::Icon::Warning, buttons), expected);
    // An unscripted input, save-file or font prompt returns an empty result instead of waiting for
    // a user.
    EXPECT_FALSE(prompts.input(nullptr, "c", "label", "init"));
    EXPECT_FALSE(prompts.saveFile(nullptr, "c", "/tmp", "a.txt", "*.txt"));
    EXPECT_FALSE(prompts.font(nullptr, {}, 8, 16));
    // Four messages, then input, saveFile and font, make seven records in call order, so index 4
    // is the input prompt and index 5 is the save prompt.
    ASSERT_EQ(prompts.asked.size(), 7);
    EXPECT_EQ(prompts.count(PromptsScripted::Kind::Message), 4);
    EXPECT_EQ(prompts.asked[4].text, "label");
    EXPECT_EQ(prompts.asked[5].initial, "a.txt");
    // The font prompt comes last and had nothing queued, so its record is unscripted.
    EXPECT_FALSE(prompts.asked[6].scripted);
}

TEST(PromptsScriptedTest, ScriptedAnswersComeInOrder)
{
    PromptsScripted prompts;
    // Only one message answer is queued, so the second message finds the queue empty and gets No,
    // the YesNo default.
    prompts.messages.enqueue(Prompts::Answer::Yes);
    prompts.inputs.enqueue(QString("Bob"));
    prompts.files.enqueue(QString("/tmp/x.zip"));
    QStringList seen;
    // onPrompt fires for each prompt, scripted or not, so `seen` ends up with all four captions in
    // call order.
    prompts.onPrompt = [&](const PromptsScripted::Record& r) { seen << r.caption; };

    EXPECT_EQ(
        prompts.message(nullptr, "one", "t", Prompts::Icon::Question, Prompts::Buttons::YesNo),
        Prompts::Answer::Yes);
    EXPECT_EQ(
        prompts.message(nullptr, "two", "t", Prompts::Icon::Question, Prompts::Buttons::YesNo),
        Prompts::Answer::No);
    EXPECT_EQ(prompts.input(nullptr, "three", "l", ""), "Bob");
    // openFile takes its answer from the same `files` queue that saveFile would use.
    EXPECT_EQ(prompts.openFile(nullptr, "four", "", ""), "/tmp/x.zip");
    EXPECT_EQ(seen, QStringList({"one", "two", "three", "four"}));
    EXPECT_TRUE(prompts.asked[0].scripted);
    // The second message had no answer left, so it is marked unscripted even though it returned a
    // value.
    EXPECT_FALSE(prompts.asked[1].scripted);
}

TEST(ProtectorFakeTest, OpensOnlyItsOwnForm)
{
    ProtectorFake protector;
    const QByteArray blob = protector.protect("sécret");
    EXPECT_FALSE(blob.contains("sécret"));
    EXPECT_EQ(protector.unprotect(blob), "sécret");
    // Clear text does not pass for a sealed value, so a caller can tell the two forms apart.
    EXPECT_FALSE(protector.unprotect("sécret"));
}

} // namespace
