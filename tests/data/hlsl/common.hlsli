// Shared helpers; effect syntax in an include is stripped as well.
texture Unused;
float GammaPower;
float4 Gamma(float4 c) {
    return pow(abs(c), GammaPower);
}
