// File commands: Open, Save As -> Data and the chart pictures.
#include "tform1.h"

void TForm1::OpenO1Click() {}

void TForm1::Date1Click() {}

void TForm1::DensityofFreeCarrier1Click() {}

void TForm1::Fermienergylevel1Click() {}

void TForm1::Energybandgap1Click() {}
