/* A small Allegro 4 program, cross-built with the Windows libraries, that
 * shows the library starting, drawing and reading keys under Wine the way
 * the viewer uses it. allegro_smoke.sh drives it.
 *
 *   allegro_smoke                 a 640 x 480 window (GFX_DIRECTX_WIN) in
 *                                 the desktop's colour depth or else 15,
 *                                 16, 24, 32; Space paints the yellow box
 *                                 red, Escape ends with status 0
 *   allegro_smoke --high-memory   the same, with the free address space
 *                                 below 4 GB reserved first, so that the
 *                                 back buffer lies above it (as the heap
 *                                 often does on 64-bit Windows): drawing
 *                                 into it then crashes wherever the
 *                                 library keeps an address in a 32-bit long
 *   allegro_smoke --message       allegro_message("hello\n"), status 1
 *   allegro_smoke --open FILE     opens FILE with fopen and checks that it
 *                                 starts with "vestrel"; status 0 if so,
 *                                 6 if it cannot be opened, 7 if it holds
 *                                 something else (argv and fopen are the
 *                                 ANSI ones, so a name outside the ANSI
 *                                 code page needs the UTF-8 manifest)
 *
 * Other statuses: 2 allegro_init failed, 3 install_keyboard failed, 4 no
 * graphics mode, 5 the back buffer did not land above 4 GB.
 */
#include <allegro.h>
#include <winalleg.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Reserves every free region below 4 GB, so that later allocations of
 * any size (the heap grows with fresh regions for large blocks) must come
 * from above. The reservations are kept until the process ends. */
static void reserve_low_memory(void)
{
   const uintptr_t limit = (uintptr_t)1 << 32;
   uintptr_t at = 0x10000;
   MEMORY_BASIC_INFORMATION info;

   while (at < limit && VirtualQuery((void *)at, &info, sizeof info) == sizeof info) {
      uintptr_t base = (uintptr_t)info.BaseAddress;
      uintptr_t end = base + info.RegionSize;
      if (info.State == MEM_FREE) {
         /* Reservations start on the 64 KB allocation granularity. */
         uintptr_t start = (base + 0xFFFF) & ~(uintptr_t)0xFFFF;
         uintptr_t stop = end < limit ? end : limit;
         if (stop > start)
            VirtualAlloc((void *)start, stop - start, MEM_RESERVE, PAGE_NOACCESS);
      }
      if (end <= at)
         break;
      at = end;
   }
}

static int open_file(const char *name)
{
   char head[8] = {0};
   FILE *f = fopen(name, "rb");
   if (!f) {
      fprintf(stderr, "allegro_smoke: cannot open %s\n", name);
      return 6;
   }
   size_t got = fread(head, 1, 7, f);
   fclose(f);
   return got == 7 && memcmp(head, "vestrel", 7) == 0 ? 0 : 7;
}

static int open_window(void)
{
   const int depths[] = {desktop_color_depth(), 15, 16, 24, 32};
   size_t i;

   for (i = 0; i < sizeof depths / sizeof depths[0]; i++) {
      if (depths[i] == 0)
         continue;
      set_color_depth(depths[i]);
      if (set_gfx_mode(GFX_DIRECTX_WIN, 640, 480, 0, 0) == 0)
         return 1;
   }
   return 0;
}

int main(int argc, char **argv)
{
   int high_memory = 0;
   BITMAP *buffer;
   int yellow, red;

   if (argc == 3 && strcmp(argv[1], "--open") == 0)
      return open_file(argv[2]);
   if (argc == 2 && strcmp(argv[1], "--high-memory") == 0) {
      reserve_low_memory();
      high_memory = 1;
   }

   if (allegro_init() != 0)
      return 2;
   if (argc == 2 && strcmp(argv[1], "--message") == 0) {
      allegro_message("hello\n");
      return 1;
   }
   set_window_title("Vestrel smoke");
   if (install_keyboard() != 0) {
      fprintf(stderr, "allegro_smoke: install_keyboard failed: %s\n", allegro_error);
      return 3;
   }
   if (!open_window()) {
      fprintf(stderr, "allegro_smoke: no graphics mode: %s\n", allegro_error);
      return 4;
   }

   /* Drawn into a memory bitmap and copied, as the viewer draws. */
   buffer = create_bitmap(640, 480);
   if (!buffer)
      return 4;
   if (high_memory && (uintptr_t)buffer->line[0] < ((uintptr_t)1 << 32)) {
      fprintf(stderr, "allegro_smoke: the back buffer is at %p, below 4 GB\n", (void *)buffer->line[0]);
      return 5;
   }
   yellow = makecol(255, 255, 0);
   red = makecol(255, 0, 0);
   clear_to_color(buffer, makecol(0, 0, 255));
   rectfill(buffer, 100, 100, 299, 199, yellow);
   /* A closed outline filled from inside: the flood fill's own loop. */
   rect(buffer, 400, 100, 499, 199, makecol(255, 255, 255));
   floodfill(buffer, 450, 150, makecol(0, 255, 0));
   textout_ex(buffer, font, "Vestrel smoke test", 100, 300, makecol(255, 255, 255), -1);
   textprintf_ex(buffer, font, 100, 320, makecol(255, 255, 255), -1, "%d bits per pixel", bitmap_color_depth(screen));
   blit(buffer, screen, 0, 0, 0, 0, 640, 480);

   for (;;) {
      int k = readkey();
      if ((k >> 8) == KEY_ESC)
         break;
      if ((k >> 8) == KEY_SPACE) {
         rectfill(buffer, 100, 100, 299, 199, red);
         blit(buffer, screen, 0, 0, 0, 0, 640, 480);
      }
   }
   destroy_bitmap(buffer);
   allegro_exit();
   return 0;
}
END_OF_MAIN()
