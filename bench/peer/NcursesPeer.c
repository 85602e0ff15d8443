/* The quiz's screens drawn the way an ncurses programmer draws them: a colour pair for every
 * colour combination, initialised with the terminal's nearest colours; for each screen the
 * background set and the window erased (erase, not clear: clear would make the next refresh
 * repaint the whole terminal, where ncurses otherwise sends only what changed), each text
 * put with attron and mvaddnstr, then refresh, and a key awaited with getch. The benchmarks measure it in the
 * same pseudo-terminal as the quiz, as its peer.
 *
 * Its one argument names a file of screens, each 25 rows of 80 cells of two bytes: the code
 * page 437 character and the PC colour byte (background in bits 4 to 6, foreground in bits 0
 * to 3, blink in bit 7). After the last screen the program ends without waiting. */

#include <curses.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { rows = 25, columns = 80, cellBytes = 2, screenBytes = rows * columns * cellBytes };

static const unsigned char pcPalette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

static int squared(int value) {
  return value * value;
}

/* The nearest entry of the 256-colour cube or grey ramp. */
static int nearestOf256(int pcColor) {
  static const int levels[6] = {0, 95, 135, 175, 215, 255};
  int best[3];
  int cube = 0;
  for (int part = 0; part < 3; ++part) {
    const int value = pcPalette[pcColor][part];
    int level = 0;
    for (int i = 1; i < 6; ++i) {
      if (squared(levels[i] - value) < squared(levels[level] - value)) level = i;
    }
    best[part] = level;
    cube += squared(levels[level] - value);
  }
  int grey = 0;
  int greyDistance = 1 << 30;
  for (int i = 0; i < 24; ++i) {
    const int level = 8 + 10 * i;
    int distance = 0;
    for (int part = 0; part < 3; ++part) distance += squared(level - pcPalette[pcColor][part]);
    if (distance < greyDistance) {
      greyDistance = distance;
      grey = i;
    }
  }
  return greyDistance < cube ? 232 + grey : 16 + 36 * best[0] + 6 * best[1] + best[2];
}

/* PC colour numbers order their bits blue, green, red; the terminal's red, green, blue. */
static int ansiOf(int pcColor) {
  return (pcColor & 2) | ((pcColor & 1) << 2) | ((pcColor & 4) >> 2);
}

/* The terminal colour nearest to a PC colour; bright ones need A_BOLD with eight colours. */
static int nearestColor(int pcColor) {
  if (COLORS >= 256) return nearestOf256(pcColor);
  if (COLORS >= 16) return ansiOf(pcColor & 7) + (pcColor & 8);
  return ansiOf(pcColor & 7);
}

static short pairOf[256];
static short pairsMade;

/* The attributes that draw a PC colour byte, making its pair the first time it is used. */
static attr_t attributesOf(unsigned char attribute) {
  if (pairOf[attribute] == 0) {
    ++pairsMade;
    init_pair(pairsMade, (short)nearestColor(attribute & 15),
              (short)nearestColor((attribute >> 4) & 7));
    pairOf[attribute] = pairsMade;
  }
  attr_t attributes = COLOR_PAIR(pairOf[attribute]);
  if (COLORS < 16 && (attribute & 8) != 0) attributes |= A_BOLD;
  if ((attribute & 0x80) != 0) attributes |= A_BLINK;
  return attributes;
}

/* The colour most of the screen has: what the screen was cleared to. */
static unsigned char backgroundOf(const unsigned char* screen) {
  int counts[256] = {0};
  int best = 0;
  for (int cell = 0; cell < rows * columns; ++cell) {
    const int attribute = screen[cell * cellBytes + 1];
    if (++counts[attribute] > counts[best]) best = attribute;
  }
  return (unsigned char)best;
}

/* The character of a cell; its colour byte follows it. */
static const unsigned char* cellAt(const unsigned char* screen, int row, int column) {
  return screen + (size_t)(row * columns + column) * cellBytes;
}

static void drawScreen(const unsigned char* screen) {
  const unsigned char background = backgroundOf(screen);
  bkgd(attributesOf(background) | ' ');
  erase();
  char text[columns + 1];
  for (int row = 0; row < rows; ++row) {
    int column = 0;
    while (column < columns) {
      const unsigned char attribute = cellAt(screen, row, column)[1];
      int end = column;
      while (end < columns && cellAt(screen, row, end)[1] == attribute) ++end;
      int first = column;
      int last = end;
      /* Text on the background colour is put without the blanks around it. */
      if (attribute == background) {
        while (first < last && cellAt(screen, row, first)[0] == ' ') ++first;
        while (last > first && cellAt(screen, row, last - 1)[0] == ' ') --last;
      }
      if (last > first) {
        for (int i = first; i < last; ++i) {
          const unsigned char character = cellAt(screen, row, i)[0];
          text[i - first] = (char)(character >= 32 && character < 127 ? character : '?');
        }
        const attr_t attributes = attributesOf(attribute);
        attron(attributes);
        mvaddnstr(row, first, text, last - first);
        attroff(attributes);
      }
      column = end;
    }
  }
  refresh();
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SCREENS\n", argv[0]);
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) return 1;
  static unsigned char screens[32][screenBytes];
  int count = 0;
  while (count < 32 && fread(screens[count], 1, screenBytes, file) == screenBytes) ++count;
  fclose(file);
  if (count == 0) return 1;

  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  for (int screen = 0; screen < count; ++screen) {
    drawScreen(screens[screen]);
    if (screen + 1 < count) getch();
  }
  endwin();
  return 0;
}
