import veltrane
