/*
 * Builds the question table at compile time from plain text arrays and hands it out read-only.
 * Each record looks at its prompt and options through spans, so the arrays must live as long as
 * the table, which their static storage ensures. The driver walks all() in table order, draws a
 * record's lines step by step, waits for a letter and adds that letter's weight to the score. The
 * best answer to each question is worth 1 point, so a perfect run ends at 13. Adding or removing a
 * line means changing the line counts in that record's steps as well, or the build fails.
 */
#include "quiz/QuestionBank.h"

namespace veldran::quiz {

// Every line below is shown exactly as written, one row each, so the line breaks are part of the
// text. An option's further lines are indented to sit under its first word; the numbered
// conditions of question 4's first option are indented deeper still.
static constexpr std::string_view prompt1[] = {
    "A flying saucer lands in your back garden, and three little, friendly aliens",
    "climb out. They hand you a device the size of a shoebox and explain that",
    "it can cure every disease, supply endless clean energy for the whole planet,",
    "and put an end to hunger, poverty, oppression and violence everywhere, forever.",
    "Then they wave goodbye, climb back into the saucer and zoom off into space.",
    "With the device in your hands, you...",
};
// The weights go by position, not by wording: {0, 0, 1} in the record pays a point for c alone.
// Reordering the options here without reordering the weights would move the point to another
// answer.
static constexpr std::string_view options1[] = {
    "a. Present it to the president of the United States.",
    "b. Present it to the secretary-general of the United Nations.",
    "c. Take it apart.",
};

// This line is exactly 80 characters, the full width of the screen, so a longer wording has to be
// split into a second entry and the count in step 210 raised to 2.
static constexpr std::string_view prompt2[] = {
    "Which of the qualities of your long-lost youth do you find you miss most of all?",
};
static constexpr std::string_view options2[] = {
    "a. Innocence.",
    "b. Firecrackers.",
    "c. Idealism.",
};

// Only the question itself belongs here. The empty line and the heading "Question 3:" come from
// showQuestion, which builds the heading from the record's number, so repeating them here would
// show them twice.
static constexpr std::string_view prompt3[] = {
    "When is it right to kiss another man?",
};
// The step boundaries do not follow the options. Step 320 writes the first line of a, step 321 the
// rest of a, all of b and the first line of c, and step 322 the last two lines: 1 + 3 + 2 = 6.
static constexpr std::string_view options3[] = {
    "a. When you feel a pure and simple affection for him, regardless of what",
    "   other people or custom might say.",
    "b. If he's the Pope, and not on the lips.",
    "c. When you are both gangsters in a film, he is your brother, and the",
    "   kiss tells him that he's about to be rubbed out, entirely as a matter of",
    "   family business.",
};

static constexpr std::string_view prompt4[] = {
    "So when may you hug another man?",
};
// Ten lines in two steps: step 420 writes the six lines of a and the one of b, step 421 the three
// of c. A line moved from one option to another keeps the total at ten and still compiles, but
// shifts which step writes what.
static constexpr std::string_view options4[] = {
    "a. When your teammate has just hit a home run that wins you the championship,",
    "   and even then only when these three conditions hold:",
    "      (1) You are both wearing full uniform.",
    "      (2) You are in front of forty thousand fans.",
    "      (3) Afterwards you both spit, scratch, and never speak of it again for",
    "          ten years.",
    "b. When he's your father and at least one of you is at death's door.",
    "c. When you're performing the Heimlich manoeuvre on him, while at the same",
    "   time loudly assuring everyone present that you are only doing this to save",
    "   his life, and for no other reason, OK?",
};

static constexpr std::string_view prompt5[] = {
    "Complete the sentence: \"A funeral is a good time to...\"",
};
static constexpr std::string_view options5[] = {
    "a. ...remember the dead, and comfort those left behind.",
    "b. ...try out that tasteless joke you've been saving for just such a day.",
    "c. ...reflect on how short and how precious life really is.",
};

static constexpr std::string_view prompt6[] = {
    "Which of these is the perfect pet?",
};
// The middle answer earns half a point here. Halves are exact in binary floating point, as are the
// other weights, so the running score has no rounding error when the score page compares it with
// 10.
static constexpr std::string_view options6[] = {
    "a. A cat.",
    "b. A dog.",
    "c. A dog that eats cats.",
};

// With eight prompt lines and six option lines this is the longest text in the table, and its
// record uses the compact header. That leaves out the five lines below the title bar, so the
// screen takes 20 written lines where the ordinary header would make it 25, the full height of the
// screen.
static constexpr std::string_view prompt7[] = {
    "You've been going out with the same woman for about three years now.",
    "One evening you are sitting together on the sofa watching the match on",
    "television, and during the commercials she turns to you and, out of nowhere,",
    "asks whether you think the two of you have a future together. You know that",
    "your answer matters a great deal, that she must have been thinking about this",
    "for months, and that she is watching your face extremely closely. Just then the",
    "commercials end, and the home team's star striker breaks clear of the defence,",
    "dashing towards goal. You turn to her and say:",
};
// Options of one, two and three lines, all written by step 710. The answer is matched against the
// key alone and never against this text, so the letters must stay a, b and c in that order.
static constexpr std::string_view options7[] = {
    "a. \"Did you see that? He was miles offside! Where did they find that referee?\"",
    "b. \"Yes, darling, I think we have a future. But what is the rush? Let's just",
    "   take it slowly.\"",
    "c. \"I care for you very much, and I want to be honest with you. I don't",
    "   think I'm ready to make a commitment yet, and I'd like a little more time to",
    "   be quite sure of what I feel before we take such a step.\"",
};

static constexpr std::string_view prompt8[] = {
    "After a great deal of thought, you have decided that you want to spend the rest",
    "of your life with the woman you love, and you are utterly sure of it. All that",
    "remains is to tell her. Which of the following do you think would be the best",
    "way to let her know what you have decided?",
};
// All five lines belong to step 810, so a failure reported there does not tell which option was
// being written.
static constexpr std::string_view options8[] = {
    "a. Over a candlelit dinner at a good restaurant with champagne.",
    "b. Uh, tell her what?",
    "c. On a long walk along a deserted beach, under the full moon, with the waves",
    "   breaking softly at your feet, you take her hands and tell her what you truly",
    "   feel in your heart.",
};

static constexpr std::string_view prompt9[] = {
    "Your wife is sick in bed, and asks you to get your three children ready for",
    "school this morning. What is the first question you put to her?",
};
// Credit falls from a to c, 1, 0.5 and 0, the reverse of question 6.
static constexpr std::string_view options9[] = {
    "a. There are three of them?",
    "b. They're already in school?",
    "c. Do they need to be fed, as well?",
};

static constexpr std::string_view prompt10[] = {
    "When should you part with your trusty veteran underpants?",
};
// Two lines each for a and b and one for c make the 5 that step 1020 declares. The empty line
// above the options is written by that step too and is not counted.
static constexpr std::string_view options10[] = {
    "a. When there is so little of them left that you cannot tell the front from the",
    "   back even in daylight.",
    "b. When they have turned a ghastly shade of grey-green, and there is more hole",
    "   than fabric, so that in poor light they could be mistaken for a fishing net.",
    "c. Never. Good underpants last you a whole lifetime.",
};

static constexpr std::string_view prompt11[] = {
    "According to the scriptures, Moses led the Israelites out of Egypt and then",
    "wandered with them in the desert for forty years before getting to the promised",
    "land. Why did he do that?",
};
// Four lines for three options, because b wraps; the count in step 1120 is of lines, not of
// options.
static constexpr std::string_view options11[] = {
    "a. He was being tested.",
    "b. So that the people would value the promised land all the more once they got",
    "   there.",
    "c. He refused to ask directions.",
};

static constexpr std::string_view prompt12[] = {
    "What has been humanity's greatest achievement?",
};
static constexpr std::string_view options12[] = {
    "a. Remote control.",
    "b. Democracy.",
    "c. Religion.",
};

static constexpr std::string_view prompt13[] = {
    "What's your age?",
};
// Option a takes 3 points away. Even a full 12 from the earlier questions then ends at 9, below
// the 10 needed for the real-guy verdict. After the same 12 points, b gives 13, or 100 per cent,
// and c gives 12.5, or 87.5 per cent.
static constexpr std::string_view options13[] = {
    "a. 10-16",
    "b. 17-45",
    "c. 45+",
};

// The step numbers are those a fatal report names; each row's steps write exactly the
// question's lines, which the record checks as it is compiled.
// clang-format off
static constexpr std::array<Question, questionCount> bank = {{
//  no  form                  prompt   options    weights a / b / c
//      header  prompt steps (step, lines)                options steps (step, lines)        choose poll  a     b     c     again add
    {1, HeaderForm::Ordinary, prompt1, options1, {0.0f, 0.0f, 1.0f},
     {60,   {{{70, 1}, {80, 1}, {90, 1}, {100, 3}}},   {{{130, 3}}},                     140,   150,  160,  170,  180,  190,  200}},
    {2, HeaderForm::Ordinary, prompt2, options2, {0.0f, 1.0f, 0.0f},
     {205,  {{{210, 1}}},                              {{{220, 3}}},                     230,   240,  250,  260,  270,  280,  290}},
    {3, HeaderForm::Ordinary, prompt3, options3, {0.0f, 0.0f, 1.0f},
     {295,  {{{300, 1}}},                              {{{320, 1}, {321, 3}, {322, 2}}}, 330,   340,  350,  360,  370,  380,  390}},
    {4, HeaderForm::Ordinary, prompt4, options4, {1.0f, 0.0f, 0.0f},
     {395,  {{{400, 1}}},                              {{{420, 7}, {421, 3}}},           430,   440,  450,  460,  470,  480,  490}},
    {5, HeaderForm::Ordinary, prompt5, options5, {0.0f, 1.0f, 0.0f},
     {495,  {{{500, 1}}},                              {{{520, 3}}},                     530,   540,  550,  560,  570,  580,  590}},
    {6, HeaderForm::Ordinary, prompt6, options6, {0.0f, 0.5f, 1.0f},
     {595,  {{{600, 1}}},                              {{{620, 3}}},                     630,   640,  650,  660,  670,  680,  685}},
    {7, HeaderForm::Compact, prompt7, options7, {1.0f, 0.0f, 0.0f},
     {690,  {{{700, 8}}},                              {{{710, 6}}},                     730,   740,  750,  760,  770,  780,  790}},
    {8, HeaderForm::Ordinary, prompt8, options8, {0.0f, 1.0f, 0.0f},
     {795,  {{{800, 4}}},                              {{{810, 5}}},                     830,   840,  850,  860,  870,  880,  890}},
    {9, HeaderForm::Ordinary, prompt9, options9, {1.0f, 0.5f, 0.0f},
     {895,  {{{900, 2}}},                              {{{920, 3}}},                     930,   940,  950,  960,  970,  980,  990}},
    {10, HeaderForm::Ordinary, prompt10, options10, {0.0f, 0.0f, 1.0f},
     {1000, {{{1010, 1}}},                             {{{1020, 5}}},                    1030,  1040, 1050, 1060, 1070, 1080, 1090}},
    {11, HeaderForm::Ordinary, prompt11, options11, {0.0f, 0.0f, 1.0f},
     {1100, {{{1110, 3}}},                             {{{1120, 4}}},                    1130,  1140, 1150, 1160, 1170, 1180, 1190}},
    {12, HeaderForm::Ordinary, prompt12, options12, {1.0f, 0.0f, 0.0f},
     {1200, {{{1210, 1}}},                             {{{1220, 3}}},                    1230,  1240, 1250, 1260, 1270, 1280, 1290}},
    {13, HeaderForm::Ordinary, prompt13, options13, {-3.0f, 1.0f, 0.5f},
     {1300, {{{1310, 1}}},                             {{{1320, 3}}},                    1330,  1340, 1350, 1360, 1370, 1375, 1380}},
}};
// clang-format on

std::span<const Question> QuestionBank::all() {
  // The span refers to the static table itself, so it stays valid for the whole run, and its order
  // is the order in which the questions are asked.
  return bank;
}

// Looks the record up by position and does not read its own number, so the rows must stay in
// number order. The reference points into the static table and does not expire.
const Question& QuestionBank::question(int number) {
  // Question 1 is at index 0 and question 13 at index 12. A number of 0 becomes -1 and then a huge
  // unsigned index, so at() throws std::out_of_range for it just as it does for 14.
  return bank.at(static_cast<std::size_t>(number - 1));
}

}  // namespace veldran::quiz
