// Kernel-language text shared by the distortion kernels: the cosine and
// sine of an angle to single precision. The language's own sin and cos are
// approximations good to a few thousandths, which moves a sample a tenth of
// a pixel at a radius of 15; these reduce the angle into [-π, π] and sum
// the series, good to about 1e-6 there.
#pragma once

// Declares float CO and SI, the cosine and sine of the expression TH
// (evaluated once, into hv_th).
#define HV_KERNEL_COS_SIN(TH, CO, SI)                                                                 \
  "  float hv_th = " TH ";\n"                                                                           \
  "  float hv_x = hv_th - 6.283185307179586 * floor((hv_th + 3.141592653589793) * 0.15915494309189535);\n" \
  "  float hv_x2 = hv_x * hv_x;\n"                                                                      \
  "  float " SI " = hv_x * (1.0 + hv_x2 * (-0.16666666666666666 + hv_x2 * (0.008333333333333333"          \
  " + hv_x2 * (-0.0001984126984126984 + hv_x2 * (2.7557319223985893e-06 + hv_x2 * (-2.505210838544172e-08" \
  " + hv_x2 * (1.6059043836821613e-10 + hv_x2 * -7.647163731819816e-13)))))));\n"                       \
  "  float " CO " = 1.0 + hv_x2 * (-0.5 + hv_x2 * (0.041666666666666664 + hv_x2 * (-0.001388888888888889" \
  " + hv_x2 * (2.48015873015873e-05 + hv_x2 * (-2.755731922398589e-07 + hv_x2 * (2.08767569878681e-09"    \
  " + hv_x2 * (-1.1470745597729725e-11 + hv_x2 * 4.779477332387385e-14)))))));\n"
