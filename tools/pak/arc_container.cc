// placeholder until the sample archiver lands
int PakPlaceholder() { return 0; }
