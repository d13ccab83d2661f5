// A stand-in for the scanner maker's library with the entry points the
// station loads, to test the loader: one scanner on which finger 5 is pressed
// over and over: two captures with the finger, one without.
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int FskFindDevice(char *names)
{
    std::strcpy(names, "double");
    return 1;
}
__attribute__((visibility("default"))) int FskOpenDevice(int index, void *)
{
    return index == 0 ? 0 : -1;
}
__attribute__((visibility("default"))) int FskGetID(int, char *identity)
{
    std::strcpy(identity, "GK6-DOUBLE");
    return 0;
}
static int captures = 0;

__attribute__((visibility("default"))) int FskGetImage(int, unsigned char *image, unsigned short *captured)
{
    image[0] = 5;
    *captured = captures++ % 3 != 2 ? 1 : 0;
    return 0;
}
__attribute__((visibility("default"))) int FskProcess(unsigned char *image, unsigned char *feature, unsigned char *, int, int,
                                                      int sensor)
{
    feature[0] = 50;
    feature[1] = image[0];
    feature[2] = static_cast<unsigned char>(sensor);
    return 0;
}
__attribute__((visibility("default"))) int FskSaveHueBMPFile(const char *, unsigned char *)
{
    return 0;
}
__attribute__((visibility("default"))) int FskMatch(unsigned char *a, unsigned char *b, int)
{
    return a[1] == b[1] ? 0 : 1;
}
__attribute__((visibility("default"))) int FskMatchN(unsigned char *feature, unsigned char *cache, int count, int)
{
    for (int i = 0; i < count; ++i)
        if (cache[i * 256 + 1] == feature[1])
            return i;
    return -1;
}
__attribute__((visibility("default"))) int FskUnpackFeature(unsigned char *file, unsigned char *f1, unsigned char *f2)
{
    if (file[0] != 0xC0)
        return -1;
    f1[1] = f2[1] = file[9];  // the second byte of the first half: the finger
    return 0;
}
__attribute__((visibility("default"))) void FskCloseDevice(int)
{
}
}
