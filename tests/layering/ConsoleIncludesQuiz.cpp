// Must not build: the console never calls into the quiz.
#include "quiz/QuizDriver.h"
